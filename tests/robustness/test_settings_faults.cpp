// Settings that are damaged, missing or cannot be written: the gadget never
// crashes, shows the failed stage and why, and loses nothing else.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include "RobustTestSupport.h"

namespace {

QSettings Store() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Molvarine"),
                   QStringLiteral("Meridyn Gadgets/Quillbox"));
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


// The user sees the failure as the red first stage and, in the tray tooltip, the reason.
void ExpectRegistryStageRed(const TfmMainWhite& form) {
  EXPECT_EQ(form.FState, csErrorWait);
  EXPECT_EQ(StageColour(form, 1), QColor(255, 0, 0));
  EXPECT_EQ(form.FLastFailure, "Cannot read registry!");
  EXPECT_TRUE(form.FNotifyIconData->toolTip().contains(QStringLiteral("Cannot read registry!")))
      << form.FNotifyIconData->toolTip().toStdString();
}

struct WrongType {
  const char* Name;
  QVariant Value;
};

class WrongTypeTest : public testing::TestWithParam<WrongType> {};

TEST_P(WrongTypeTest, ARequiredValueOfTheWrongTypeFailsStageOneUntilItIsRepaired) {
  const WrongType& c = GetParam();
  TGadgetRig rig;
  auto values = LoopbackSettings(rig.Sim->Port());
  const QVariant good = values[QString::fromLatin1(c.Name)];
  values[QString::fromLatin1(c.Name)] = c.Value;
  values[QStringLiteral("LCDColor")] = 3;
  rig.Settings.Write(values);
  rig.MakeForm();

  rig.Step();
  ExpectRegistryStageRed(*rig.Form);
  EXPECT_EQ(rig.Form->FLCDColor, 3) << "the user values were still taken";
  if (QLatin1String(c.Name) != QLatin1String("UserName")) {
    EXPECT_EQ(rig.Form->lblUser->text(), "Room 1.07 Jane Doe") << "the readable values were still applied";
  }
  rig.Step();
  ExpectRegistryStageRed(*rig.Form);

  rig.Settings.Write({{QString::fromLatin1(c.Name), good}});
  rig.Step();
  EXPECT_EQ(rig.Form->FState, csOnline) << rig.Form->FLastFailure.toStdString();
  EXPECT_FALSE(rig.Form->FNotifyIconData->toolTip().contains(QStringLiteral("Cannot read registry!")));
}

INSTANTIATE_TEST_SUITE_P(Values, WrongTypeTest,
                         testing::Values(WrongType{"UserName", QStringList{"Room 1.07", "Jane Doe"}},
                                         WrongType{"RoomIndex", QStringLiteral("first")},
                                         WrongType{"VexelNad", QStringLiteral("ten thousand")},
                                         WrongType{"Password", QStringList{"a", "b"}},
                                         WrongType{"LightCount", QStringLiteral("four")}),
                         [](const testing::TestParamInfo<WrongType>& info) { return std::string(info.param.Name); });

TEST(SettingsFaults, UserValuesOfTheWrongTypeTakeTheirDefaultsAndAreWrittenBackSound) {
  TGadgetRig rig;
  auto values = LoopbackSettings(rig.Sim->Port());
  values[QStringLiteral("LCDColor")] = QStringLiteral("green");
  values[QStringLiteral("AlwaysOnTop")] = QStringList{"yes", "please"};
  values[QStringLiteral("Left")] = QStringLiteral("far left");
  rig.Settings.Write(values);
  rig.MakeForm();
  EXPECT_EQ(rig.Form->FLCDColor, 0);
  EXPECT_FALSE(rig.Form->FAlwaysOnTop);
  ASSERT_TRUE(rig.StepUntilOnline(10000)) << rig.Form->FLastFailure.toStdString();

  rig.DestroyForm();
  EXPECT_EQ(rig.Settings.Read(QStringLiteral("LCDColor")).toInt(), 0);
  EXPECT_EQ(rig.Settings.Read(QStringLiteral("AlwaysOnTop")).toInt(), 0);
  bool number = false;
  rig.Settings.Read(QStringLiteral("Left")).toInt(&number);
  EXPECT_TRUE(number);
  EXPECT_EQ(rig.Settings.Read(QStringLiteral("UserName")), values[QStringLiteral("UserName")]);
}

TEST(SettingsFaults, WithoutASettingsFileStageOneFailsEveryFourSecondsAndTheExitWritesOnlyUserValues) {
  TGadgetRig rig;
  ASSERT_FALSE(QFileInfo::exists(Store().fileName()));
  rig.MakeForm();
  for (int attempt = 0; attempt < 3; ++attempt) {
    rig.Step();
    ExpectRegistryStageRed(*rig.Form);
  }
  EXPECT_EQ(rig.Sim->GetStats().requests, 0u) << "nothing goes out without settings";

  rig.DestroyForm();
  EXPECT_TRUE(rig.Settings.Contains(QStringLiteral("LCDColor")));
  EXPECT_TRUE(rig.Settings.Contains(QStringLiteral("Left")));
  for (const char* system : {"UserName", "RoomIndex", "VexelNad", "Password", "LightCount", "VexelStaticIP"})
    EXPECT_FALSE(rig.Settings.Contains(QString::fromLatin1(system))) << system;
}

TEST(SettingsFaults, AReadOnlySettingsFolderAtExitLosesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "as root, file modes do not stop writes";
  TGadgetRig rig;
  rig.CreateForm();
  ASSERT_TRUE(rig.StepUntilOnline(10000));
  rig.Form->SetLCDColor(4);
  const QString path = Store().fileName();
  const QByteArray before = FileBytes(path);
  const QString folder = QFileInfo(path).absolutePath();
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
  QFile::setPermissions(path, QFile::ReadOwner);

  rig.DestroyForm();
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_EQ(FileBytes(path), before);
}

TEST(SettingsFaults, AnUnwritableSettingsLocationAtExitLosesNothing) {
  TGadgetRig rig;
  rig.CreateForm();
  ASSERT_TRUE(rig.StepUntilOnline(10000));
  rig.Form->SetLCDColor(4);
  const QString path = Store().fileName();
  const QByteArray before = FileBytes(path);
  ASSERT_FALSE(before.isEmpty());

  // From here the store lies below a plain file: no folder can be made there.
  QTemporaryDir elsewhere;
  const QString blocker = elsewhere.filePath(QStringLiteral("settings"));
  QFile plain(blocker);
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, blocker);
  EXPECT_NE(Store().fileName(), path);

  rig.DestroyForm();
  EXPECT_TRUE(QFileInfo(blocker).isFile());
  EXPECT_FALSE(QFileInfo::exists(Store().fileName()));

  // The store is back where it was, untouched, and a new form starts from it.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QDir::cleanPath(QFileInfo(path).absolutePath() + QStringLiteral("/../..")));
  EXPECT_EQ(FileBytes(path), before);
  rig.MakeForm();
  EXPECT_TRUE(rig.StepUntilOnline(10000)) << rig.Form->FLastFailure.toStdString();
}

}  // namespace
