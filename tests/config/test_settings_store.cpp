// The gadget's settings store is one exact place, with no fallbacks, and a value of the
// wrong type there counts as missing.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/settingsstore.h"

#ifdef Q_OS_WIN
#include <QProcess>
#include <QRegularExpression>

#include <windows.h>
#endif

namespace {

// The expected outcome of reading RoomIndex: whether any value is read and, if so, which one.
struct Expect {
  bool read;
  int32_t value;
};

// Reads RoomIndex through NativeSettings and settingInteger. An empty optional is how a missing
// value, or one of the wrong type, shows.
void expectRoomIndex(const Expect& e, const char* where) {
  const std::optional<int32_t> value = settingInteger(NativeSettings().value(QStringLiteral("RoomIndex")));
  EXPECT_EQ(value.has_value(), e.read) << where;
  if (e.read) {
    EXPECT_EQ(value, e.value) << where;
  }
}

#ifdef Q_OS_WIN

// The one key the store reads and writes.
const QString kKey = QStringLiteral("HKCU\\Software\\Molvarine\\Meridyn Gadgets\\Quillbox");

// As an administrator provisions a room: reg.exe, not Qt.
void reg(const QStringList& arguments) {
  // Waits up to 60 s for reg.exe to finish. The exit code is not checked, so deleting a key that
  // does not exist does not fail the test. The ASSERT ends only this helper, not the calling test.
  QProcess reg;
  reg.start(QStringLiteral("reg.exe"), arguments);
  ASSERT_TRUE(reg.waitForFinished(60000)) << arguments.join(' ').toStdString();
}

void regAdd(const QString& key, const QString& name, const QString& type, const QString& data) {
  // /f makes reg.exe overwrite an existing value without asking.
  reg({QStringLiteral("add"), key, QStringLiteral("/v"), name, QStringLiteral("/t"), type, QStringLiteral("/d"), data,
       QStringLiteral("/f")});
}

void regDelete(const QString& key) { reg({QStringLiteral("delete"), key, QStringLiteral("/f")}); }

// A place to write RoomIndex, the registry type to write it as, and what the store should then
// read.
struct Place {
  const char* Key;
  const char* Type;
  Expect Result;
};

// Every key any case writes to. All of them are deleted before each case, so RoomIndex stands in
// one place only. The second key has a forward slash where the store's key has a backslash.
const QStringList kAllKeys = {
    kKey,
    QStringLiteral("HKCU\\Software\\Molvarine\\Meridyn Gadgets/Quillbox"),
    QStringLiteral("HKCU\\Software\\Molvarine\\OrganizationDefaults"),
    QStringLiteral("HKLM\\Software\\Molvarine\\Meridyn Gadgets\\Quillbox"),
    QStringLiteral("HKLM\\Software\\Molvarine\\OrganizationDefaults"),
};

TEST(SettingsStore, OnlyTheGadgetsKeyIsReadAndATextNumberCountsAsMissing) {
  // Only a REG_DWORD under the exact key reads as 7. The text "7", a REG_QWORD, the slash-named
  // key, the organisation defaults and any HKLM key all read as missing.
  const Place places[] = {
      {"HKCU\\Software\\Molvarine\\Meridyn Gadgets\\Quillbox", "REG_DWORD", {true, 7}},
      {"HKCU\\Software\\Molvarine\\Meridyn Gadgets\\Quillbox", "REG_SZ", {false, 0}},
      {"HKCU\\Software\\Molvarine\\Meridyn Gadgets\\Quillbox", "REG_QWORD", {false, 0}},
      {"HKCU\\Software\\Molvarine\\Meridyn Gadgets/Quillbox", "REG_DWORD", {false, 0}},
      {"HKCU\\Software\\Molvarine\\OrganizationDefaults", "REG_DWORD", {false, 0}},
      {"HKLM\\Software\\Molvarine\\Meridyn Gadgets\\Quillbox", "REG_DWORD", {false, 0}},
      {"HKLM\\Software\\Molvarine\\OrganizationDefaults", "REG_DWORD", {false, 0}},
  };
  for (const Place& p : places) {
    for (const QString& key : kAllKeys) regDelete(key);
    regAdd(QString::fromLatin1(p.Key), QStringLiteral("RoomIndex"), QString::fromLatin1(p.Type), QStringLiteral("7"));
    expectRoomIndex(p.Result, (std::string(p.Key) + " " + p.Type).c_str());
  }
  for (const QString& key : kAllKeys) regDelete(key);
}

// Text stands in the registry as written: no escapes of any settings layer are decoded.
TEST(SettingsStore, TextWrittenWithRegExeIsReadVerbatim) {
  // Each text starts with @, the marker QSettings uses for its own encoded values. The password
  // must still come back character for character.
  const QString texts[] = {QStringLiteral("@@x"),
                           QStringLiteral("@x"),
                           QStringLiteral("@ByteArray(x)"),
                           QStringLiteral("@Variant(\\0\\0\\0\\x7f)"),
                           QStringLiteral("@"),
                           QStringLiteral("@String(x)")};
  for (const QString& text : texts) {
    regDelete(kKey);
    regAdd(kKey, QStringLiteral("Password"), QStringLiteral("REG_SZ"), text);
    NativeSettingsStore store;
    EXPECT_EQ(settingString(store.read({QStringLiteral("Password")}), QStringLiteral("Password")), text)
        << text.toStdString();
  }
  regDelete(kKey);
}

TEST(SettingsStore, ValuesWrittenByTheStoreStandInTheRegistryAsWritten) {
  regDelete(kKey);
  NativeSettingsStore store;
  store.write({{QStringLiteral("EthernetAdapterID"), QStringLiteral("@{4D36E972-E325-11CE}")},
               {QStringLiteral("LCDColor"), 3},
               {QStringLiteral("Left"), -20}});
  QProcess reg;
  reg.start(QStringLiteral("reg.exe"), {QStringLiteral("query"), kKey});
  ASSERT_TRUE(reg.waitForFinished(60000));
  const QString listed = QString::fromLocal8Bit(reg.readAllStandardOutput());
  // The listing shows the adapter text as REG_SZ exactly as given, and the integer as REG_DWORD
  // 0x3.
  EXPECT_TRUE(listed.contains(
      QRegularExpression(QStringLiteral("EthernetAdapterID\\s+REG_SZ\\s+@\\{4D36E972-E325-11CE\\}\\s"))))
      << listed.toStdString();
  EXPECT_TRUE(listed.contains(QRegularExpression(QStringLiteral("LCDColor\\s+REG_DWORD\\s+0x3\\s"))))
      << listed.toStdString();
  EXPECT_EQ(settingString(store.read({QStringLiteral("EthernetAdapterID")}), QStringLiteral("EthernetAdapterID")),
            QStringLiteral("@{4D36E972-E325-11CE}"));
  // A negative integer written by the store reads back as the same negative value.
  EXPECT_EQ(settingInteger(store.read({QStringLiteral("Left")}), QStringLiteral("Left")), -20);
  regDelete(kKey);
}

// The system refuses a lasting key below a volatile one: the store's key cannot be made.
TEST(SettingsStore, AWriteTheRegistryRefusesFailsWithTheSystemsReason) {
  regDelete(QStringLiteral("HKCU\\Software\\Molvarine\\Meridyn Gadgets"));
  HKEY parent = nullptr;
  // Recreates the parent key as volatile. The registry refuses a non-volatile subkey below it, so
  // the store's write must fail.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Molvarine\\Meridyn Gadgets", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &parent, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(parent);

  NativeSettings store;
  store.setValue(QStringLiteral("UserName"), QStringLiteral("Room 12"));
  // The failed sync must report false and give a reason, and the value must not appear as stored.
  EXPECT_FALSE(store.sync());
  EXPECT_FALSE(store.errorString().isEmpty());
  EXPECT_FALSE(store.contains(QStringLiteral("UserName")));
  // Deleting the volatile parent restores the normal state for later tests.
  regDelete(QStringLiteral("HKCU\\Software\\Molvarine\\Meridyn Gadgets"));
}

TEST(SettingsStore, TextIsReadAsTextAndANumberWhereTextBelongsCountsAsMissing) {
  regDelete(kKey);
  regAdd(kKey, QStringLiteral("UserName"), QStringLiteral("REG_SZ"), QStringLiteral("Room 12"));
  regAdd(kKey, QStringLiteral("Password"), QStringLiteral("REG_DWORD"), QStringLiteral("5"));
  const NativeSettings store;
  EXPECT_EQ(settingString(store.value(QStringLiteral("UserName"))), QStringLiteral("Room 12"));
  // A REG_DWORD where text belongs gives an empty optional rather than the number as text.
  EXPECT_FALSE(settingString(store.value(QStringLiteral("Password"))));
  regDelete(kKey);
}

#else

// The user's file, moved with QSettings::setPath; organisation-wide and system files beside it.
class SettingsStoreFiles : public testing::Test {
 protected:
  // Both scope paths point into temporary directories, so the test writes no real settings files.
  // QTemporaryDir removes them when the fixture is destroyed.
  SettingsStoreFiles() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_fUser.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_fSystem.path());
  }
  // Writes RoomIndex 7 to the file for the given scope. An empty application name writes the
  // organisation-wide file instead of the gadget's.
  void write(QSettings::Scope scope, const QString& application) {
    QSettings s(QSettings::NativeFormat, scope, QStringLiteral("Molvarine"), application);
    s.setValue(QStringLiteral("RoomIndex"), 7);
    s.sync();
  }
  QTemporaryDir m_fUser;
  QTemporaryDir m_fSystem;
};

TEST_F(SettingsStoreFiles, OnlyTheUsersFileIsRead) {
  expectRoomIndex({false, 0}, "nothing written");
  write(QSettings::UserScope, QString());
  expectRoomIndex({false, 0}, "Molvarine.conf");
  write(QSettings::SystemScope, QStringLiteral("Meridyn Gadgets/Quillbox"));
  expectRoomIndex({false, 0}, "the system's Quillbox.conf");
  write(QSettings::SystemScope, QString());
  expectRoomIndex({false, 0}, "the system's Molvarine.conf");
  // Only after the user-scope gadget file holds the value does RoomIndex read as 7.
  write(QSettings::UserScope, QStringLiteral("Meridyn Gadgets/Quillbox"));
  expectRoomIndex({true, 7}, "the user's Quillbox.conf");
}

#endif

}  // namespace
