// settings that are damaged, missing or cannot be written: the gadget never
// crashes, shows the failed stage and why, and loses nothing else.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include "core/settingsstore.h"
#include "tests/robustness/robusttestsupport.h"

namespace {

// A file that cannot be opened yields an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The user sees the failure as the red first stage and, in the tray tooltip, the reason.
void expectRegistryStageRed(const GadgetWindow& form) {
  EXPECT_EQ(form.room().probe().state, ConnectionState::ErrorWait);
  EXPECT_EQ(stageColour(form, 1), QColor(255, 0, 0));
  EXPECT_EQ(form.room().lastFailure(), "Cannot read registry!");
  EXPECT_TRUE(form.findChild<QSystemTrayIcon*>()->toolTip().contains(QStringLiteral("Cannot read registry!")))
      << form.findChild<QSystemTrayIcon*>()->toolTip().toStdString();
}

// A settings key and a value of a type the gadget cannot use for it.
struct WrongType {
  const char* name;
  QVariant value;
};

class WrongTypeTest : public testing::TestWithParam<WrongType> {};

TEST_P(WrongTypeTest, ARequiredValueOfTheWrongTypeFailsStageOneUntilItIsRepaired) {
  const WrongType& c = GetParam();
  GadgetRig rig;
  // A sound set of settings aimed at the simulator; the test breaks exactly one key of it.
  auto values = loopbackSettings(rig.sim->port());
  // The sound value is kept so the key can be repaired later in the test.
  const QVariant good = values[QString::fromLatin1(c.name)];
  values[QString::fromLatin1(c.name)] = c.value;
  // A valid user value written alongside shows that the failure in stage one does not stop user
  // values from being read.
  values[QStringLiteral("LCDColor")] = 3;
  rig.settings.write(values);
  rig.makeForm();

  rig.step();
  expectRegistryStageRed(*rig.form);
  EXPECT_EQ(rig.form->options().lcdColor, 3) << "the user values were still taken";
  // For UserName the label cannot show the expected text, because that is the broken value; every
  // other case must still show it.
  if (QLatin1String(c.name) != QLatin1String("UserName")) {
    EXPECT_EQ(rig.form->findChild<QLabel*>(QStringLiteral("userLabel"))->text(), "Room 1.07 Jane Doe")
        << "the readable values were still applied";
  }
  // A second step fails the same way: the failure holds as long as the value stays wrong.
  rig.step();
  expectRegistryStageRed(*rig.form);

  // Only the broken key is rewritten; the test then expects Online, so the values written earlier
  // are still in place.
  rig.settings.write({{QString::fromLatin1(c.name), good}});
  rig.step();
  EXPECT_EQ(rig.form->room().probe().state, ConnectionState::Online) << rig.form->room().lastFailure().toStdString();
  // Once stage one passes, the reason is gone from the tooltip.
  EXPECT_FALSE(rig.form->findChild<QSystemTrayIcon*>()->toolTip().contains(QStringLiteral("Cannot read registry!")));
}

// Lists and words stand where single values or numbers are read; each test is named after its key,
// so keys must be unique.
INSTANTIATE_TEST_SUITE_P(Values, WrongTypeTest,
                         testing::Values(WrongType{"UserName", QStringList{"Room 1.07", "Jane Doe"}},
                                         WrongType{"RoomIndex", QStringLiteral("first")},
                                         WrongType{"VexelNad", QStringLiteral("ten thousand")},
                                         WrongType{"Password", QStringList{"a", "b"}},
                                         WrongType{"LightCount", QStringLiteral("four")}),
                         [](const testing::TestParamInfo<WrongType>& info) { return std::string(info.param.name); });

// Unlike the required values, user values of the wrong type do not fail stage one: LCDColor falls
// back to 0 and AlwaysOnTop to false.
TEST(SettingsFaults, UserValuesOfTheWrongTypeTakeTheirDefaultsAndAreWrittenBackSound) {
  GadgetRig rig;
  auto values = loopbackSettings(rig.sim->port());
  values[QStringLiteral("LCDColor")] = QStringLiteral("green");
  values[QStringLiteral("AlwaysOnTop")] = QStringList{"yes", "please"};
  values[QStringLiteral("Left")] = QStringLiteral("far left");
  rig.settings.write(values);
  rig.makeForm();
  EXPECT_EQ(rig.form->options().lcdColor, 0);
  EXPECT_FALSE(rig.form->options().alwaysOnTop);
  ASSERT_TRUE(rig.stepUntilOnline(10000)) << rig.form->room().lastFailure().toStdString();

  // Destroying the form writes the settings back, so the reads below see what the exit stored.
  rig.destroyForm();
  EXPECT_EQ(rig.settings.read(QStringLiteral("LCDColor")).toInt(), 0);
  EXPECT_EQ(rig.settings.read(QStringLiteral("AlwaysOnTop")).toInt(), 0);
  bool number = false;
  // toInt with the flag checks only that Left was written back as a number, whatever its value.
  rig.settings.read(QStringLiteral("Left")).toInt(&number);
  EXPECT_TRUE(number);
  // A sound value that was never changed is written back as it was.
  EXPECT_EQ(rig.settings.read(QStringLiteral("UserName")), values[QStringLiteral("UserName")]);
}

TEST(SettingsFaults, WithoutASettingsFileStageOneFailsEveryFourSecondsAndTheExitWritesOnlyUserValues) {
  GadgetRig rig;
  // Precondition: no settings file exists at all.
  ASSERT_FALSE(QFileInfo::exists(NativeSettings().location()));
  rig.makeForm();
  // Three steps, each of which fails stage one the same way.
  for (int attempt = 0; attempt < 3; ++attempt) {
    rig.step();
    expectRegistryStageRed(*rig.form);
  }
  // Zero requests: the simulator receives nothing while stage one keeps failing.
  EXPECT_EQ(rig.sim->getStats().requests, 0u) << "nothing goes out without settings";

  rig.destroyForm();
  EXPECT_TRUE(rig.settings.contains(QStringLiteral("LCDColor")));
  EXPECT_TRUE(rig.settings.contains(QStringLiteral("Left")));
  // None of the system keys may be created on exit; only the user values are stored.
  for (const char* system : {"UserName", "RoomIndex", "VexelNad", "Password", "LightCount", "VexelStaticIP"})
    EXPECT_FALSE(rig.settings.contains(QString::fromLatin1(system))) << system;
}

// Folders and file modes belong to the settings file; the registry has neither.
#ifndef _WIN32
TEST(SettingsFaults, AReadOnlySettingsFolderAtExitLosesNothing) {
  // The owner's mode bits do not stop writes made as root, so the check would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "as root, file modes do not stop writes";
  GadgetRig rig;
  rig.createForm();
  ASSERT_TRUE(rig.stepUntilOnline(10000));
  // A changed colour gives the exit something new to write.
  rig.form->setLcdColor(4);
  const QString path = NativeSettings().location();
  const QByteArray before = fileBytes(path);
  const QString folder = QFileInfo(path).absolutePath();
  // The folder is left readable and searchable but not writable, and the file read-only, so any
  // write at exit has to fail.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
  QFile::setPermissions(path, QFile::ReadOwner);

  rig.destroyForm();
  // Write permission is restored before the bytes are compared.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  // Equal bytes mean the failed exit neither truncated nor replaced the file.
  EXPECT_EQ(fileBytes(path), before);
}

TEST(SettingsFaults, AnUnwritableSettingsLocationAtExitLosesNothing) {
  GadgetRig rig;
  rig.createForm();
  ASSERT_TRUE(rig.stepUntilOnline(10000));
  rig.form->setLcdColor(4);
  const QString path = NativeSettings().location();
  const QByteArray before = fileBytes(path);
  // A non-empty file makes the byte comparison at the end meaningful.
  ASSERT_FALSE(before.isEmpty());

  // From here the store lies below a plain file: no folder can be made there.
  QTemporaryDir elsewhere;
  // A plain file named settings; pointing the settings root at it leaves no folder that can be
  // created below it.
  const QString blocker = elsewhere.filePath(QStringLiteral("settings"));
  QFile plain(blocker);
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker);
  // A changed location shows that the redirect took effect before the exit.
  EXPECT_NE(NativeSettings().location(), path);

  rig.destroyForm();
  // The blocker is still a file and no store appeared below it.
  EXPECT_TRUE(QFileInfo(blocker).isFile());
  EXPECT_FALSE(QFileInfo::exists(NativeSettings().location()));

  // The store is back where it was, untouched, and a new form starts from it.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QDir::cleanPath(QFileInfo(path).absolutePath() + QStringLiteral("/../..")));
  // The root is set two folders above the file's folder.
  EXPECT_EQ(fileBytes(path), before);
  // A new form that reads the untouched store still comes online.
  rig.makeForm();
  EXPECT_TRUE(rig.stepUntilOnline(10000)) << rig.form->room().lastFailure().toStdString();
}

#endif

}  // namespace
