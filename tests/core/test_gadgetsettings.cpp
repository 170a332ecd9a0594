// The settings class on a store in memory: which keys are read as which type, what
// counts as missing, and the user values written in their order.
#include <gtest/gtest.h>

#include <QPoint>

#include "core/gadgetsettings.h"
#include "tests/core/memorysettings.h"

namespace {

// Fixture whose GadgetSettings works on a MemorySettings built from the three containers below.
// m_values is what the store holds. m_reads gets one key list per lookup, so a test can check that
// a read call asked for all its keys at once. m_writes gets each written key and value pair in
// order.
class GadgetSettingsTest : public testing::Test {
 protected:
  GadgetSettings m_settings{std::make_unique<MemorySettings>(m_values, m_writes, &m_reads)};
  QVariantMap m_values;
  QList<QStringList> m_reads;
  QList<QPair<QString, QVariant>> m_writes;
};

// RoomIndex holds text where a number belongs, so it is treated as missing. Password is absent, so
// it is missing too. VexelStaticIP is absent as well, but it stays out of missing because it is
// optional.
TEST_F(GadgetSettingsTest, TheSystemValuesAreReadInOneLookAndEachRequiredOneMissingIsNamed) {
  m_values = {{QStringLiteral("UserName"), QStringLiteral("Jane")},
              {QStringLiteral("RoomIndex"), QStringLiteral("three")},
              {QStringLiteral("VexelNad"), 10000},
              {QStringLiteral("LightCount"), 2}};
  const StoredSystemSettings stored = m_settings.readSystem();
  // A single inner list means the whole system set is fetched in one lookup, in this key order.
  EXPECT_EQ(m_reads,
            QList<QStringList>({{"UserName", "RoomIndex", "VexelNad", "Password", "LightCount", "VexelStaticIP"}}));
  EXPECT_EQ(stored.userName, QStringLiteral("Jane"));
  EXPECT_FALSE(stored.roomIndex.has_value()) << "text where a number belongs counts as missing";
  EXPECT_EQ(stored.vexelNad, 10000);
  EXPECT_FALSE(stored.password.has_value());
  EXPECT_EQ(stored.lightCount, 2);
  EXPECT_FALSE(stored.vexelStaticIp.has_value());
  // Missing names follow the read order, so RoomIndex comes before Password.
  EXPECT_EQ(stored.missing, QStringList({"RoomIndex", "Password"})) << "the static address is not required";
}

// A stored 2 reads as alwaysOnTop true, the absent Left stays empty rather than zero, and a
// negative Top of -40 is kept as it is.
TEST_F(GadgetSettingsTest, TheUserValuesAreReadInOneLook) {
  m_values = {{QStringLiteral("EthernetAdapterID"), QStringLiteral("lo")},
              {QStringLiteral("AlwaysOnTop"), 2},
              {QStringLiteral("LCDColor"), 7},
              {QStringLiteral("Top"), -40}};
  const StoredUserSettings stored = m_settings.readUser();
  EXPECT_EQ(m_reads, QList<QStringList>({{"EthernetAdapterID", "AlwaysOnTop", "LCDColor", "Left", "Top"}}));
  EXPECT_EQ(stored.ethernetAdapterId, QStringLiteral("lo"));
  EXPECT_EQ(stored.alwaysOnTop, true);
  EXPECT_EQ(stored.lcdColor, 7);
  EXPECT_FALSE(stored.left.has_value());
  EXPECT_EQ(stored.top, -40);
}

// An absent key and an empty string both give no adapter. Each call makes its own one-key lookup,
// so the three calls leave three reads, and the last one is for EthernetAdapterID alone.
TEST_F(GadgetSettingsTest, OnlyANonEmptyStoredAdapterCounts) {
  EXPECT_FALSE(m_settings.storedAdapter().has_value());
  m_values[QStringLiteral("EthernetAdapterID")] = QString();
  EXPECT_FALSE(m_settings.storedAdapter().has_value());
  m_values[QStringLiteral("EthernetAdapterID")] = QStringLiteral("eth0");
  EXPECT_EQ(m_settings.storedAdapter(), QStringLiteral("eth0"));
  EXPECT_EQ(m_reads.size(), 3);
  EXPECT_EQ(m_reads.back(), QStringList({"EthernetAdapterID"}));
}

TEST_F(GadgetSettingsTest, TheUserValuesAreWrittenTogetherInTheirOrderAndNoSystemValue) {
  // The braces hold the adapter, then the alwaysOnTop and lcdColor pair, then the window position.
  // The bool true is written as 1, and the point is split into Left 30 and Top -40. Only these
  // five user keys are written, in one batch.
  m_settings.writeUser({QStringLiteral("lo"), {true, 3}, QPoint(30, -40)});
  const QList<QPair<QString, QVariant>> expected = {{QStringLiteral("EthernetAdapterID"), QStringLiteral("lo")},
                                                    {QStringLiteral("AlwaysOnTop"), 1},
                                                    {QStringLiteral("LCDColor"), 3},
                                                    {QStringLiteral("Left"), 30},
                                                    {QStringLiteral("Top"), -40}};
  EXPECT_EQ(m_writes, expected);
}

}  // namespace
