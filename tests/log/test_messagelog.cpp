// The log's sink: its line format, its folder, rotation under a flood of lines and a
// folder that cannot be written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "log/logcategories.h"
#include "log/logfile.h"
#include "log/messagelog.h"
#include "tests/log/stderrcapture.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>
#endif

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing log file makes
// the later indexOf checks fail instead of erroring out.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class MessageLogTest : public testing::Test {
 protected:
  // Runs after every fixture test so the installed sink and any debug level raised by
  // enableVerboseLog do not carry over into the next test.
  void TearDown() override {
    removeMessageLog();
    QLoggingCategory::setFilterRules(QString());
  }
  // A fresh empty folder for each test, deleted with the fixture, so no log file from another test
  // is ever found in it.
  QTemporaryDir m_dir;
};

TEST(LogLineTest, TimeWithOffsetLevelCategoryAndText) {
  const QString line = formatLogLine(QtInfoMsg, "quillbox.connection", QStringLiteral("Online"));
  // Pins the whole line: ISO date and time with milliseconds, then either Z or a signed hh:mm
  // offset, one space, the level word, the category, a colon and the text.
  const QRegularExpression pattern(
      QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) info quillbox\.connection: Online$)"));
  EXPECT_TRUE(pattern.match(line).hasMatch()) << line.toStdString();
  EXPECT_TRUE(formatLogLine(QtDebugMsg, "quillbox.link", QString()).contains(QLatin1String(" debug quillbox.link: ")));
  // A null category name is written as "default".
  EXPECT_TRUE(formatLogLine(QtWarningMsg, nullptr, QString()).contains(QLatin1String(" warning default: ")));
}

TEST(LogLevelTest, InformationByDefaultDebugWhenVerbose) {
  for (const QLoggingCategory* category :
       {&lcProgram(), &lcLink(), &lcAllocation(), &lcConnection(), &lcSettings(), &lcInstance(), &lcWindow()}) {
    EXPECT_TRUE(category->isInfoEnabled()) << category->categoryName();
    EXPECT_FALSE(category->isDebugEnabled()) << category->categoryName();
  }
  enableVerboseLog();
  EXPECT_TRUE(lcLink().isDebugEnabled());
  EXPECT_TRUE(lcWindow().isDebugEnabled());
  // This plain TEST has no TearDown, so it clears the rules itself; with them gone the categories
  // fall back to information and debug is off again.
  QLoggingCategory::setFilterRules(QString());
  EXPECT_FALSE(lcLink().isDebugEnabled());
}

TEST_F(MessageLogTest, LinesLoggedBeforeTheFileOpensWaitForIt) {
  StderrCapture stderrText;
  installMessageLog();
  qCInfo(lcInstance) << "before the file";
  // The line logged before this call must still reach the file, ahead of the later line: lines are
  // held until a file exists and are then written in order.
  ASSERT_TRUE(openLogFile(m_dir.path()));
  qCInfo(lcInstance) << "after the file";
  // Debug is below the default level, so this line must reach neither the file nor the check
  // below.
  qCDebug(lcInstance) << "not at the default level";
  const QByteArray log = readFile(m_dir.filePath(QStringLiteral("quillbox.log")));
  EXPECT_LT(log.indexOf("info quillbox.instance: before the file"), log.indexOf("after the file"));
  EXPECT_GE(log.indexOf("before the file"), 0);
  EXPECT_EQ(log.indexOf("not at the default level"), -1);
  // The same lines went to standard error.
  EXPECT_GE(stderrText.text().indexOf("info quillbox.instance: after the file"), 0);
}

TEST_F(MessageLogTest, RotationKeepsTheFilesSmallUnderAFloodOfDebugLines) {
  StderrCapture stderrText;
  enableVerboseLog();
  installMessageLog();
  ASSERT_TRUE(openLogFile(m_dir.path()));
  const QString padding(300, QLatin1Char('x'));
  // About 5 MB: the files would be five times the limit without rotation.
  const int lines = 15000;
  // Each line is roughly 350 bytes (300 padding characters plus time, level, category and "request
  // N"), so 15000 lines come to about 5.25 MB.
  for (int i = 0; i < lines; ++i) qCDebug(lcLink).noquote() << "request" << i << padding;
  // Detached before the folder is listed, so no further line is written while the files are
  // checked.
  removeMessageLog();

  const QStringList files = QDir(m_dir.path()).entryList(QDir::Files);
  // Exactly two names: rotation keeps one older file and never makes a .2.
  EXPECT_EQ(files, (QStringList{QStringLiteral("quillbox.log"), QStringLiteral("quillbox.log.1")}));
  for (const QString& name : files)
    EXPECT_LE(QFileInfo(m_dir.filePath(name)).size(), LogFile::kMaxFileSize) << name.toStdString();
  const QByteArray current = readFile(m_dir.filePath(QStringLiteral("quillbox.log")));
  const QByteArray previous = readFile(m_dir.filePath(QStringLiteral("quillbox.log.1")));
  // The very last line logged must be in the current file.
  EXPECT_GE(current.indexOf(QByteArray("request ") + QByteArray::number(lines - 1) + ' '), 0);
  // The older file holds the lines just before the current one's, whole.
  EXPECT_TRUE(previous.endsWith('\n'));
  // Together the two files hold at least a full file's worth, so rotation moved the old file aside
  // and did not just empty the log.
  EXPECT_GE(previous.size() + current.size(), LogFile::kMaxFileSize);
}

TEST_F(MessageLogTest, AFolderThatCannotBeWrittenCostsTheFileWithOneWarning) {
  // A folder below a plain file cannot be made, whoever runs the test.
  QFile blocker(m_dir.filePath(QStringLiteral("plain")));
  // Only the file has to exist; it is closed at once and left empty.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString folder = m_dir.filePath(QStringLiteral("plain/Molvarine/Quillbox"));

  StderrCapture stderrText;
  installMessageLog();
  // Failing to open is reported as false, not as a stop.
  EXPECT_FALSE(openLogFile(folder));
  for (int i = 0; i < 3; ++i) qCInfo(lcConnection) << "still running" << i;
  const QByteArray text = stderrText.text();
  // The failure is reported once, not again for each of the three lines that follow.
  EXPECT_EQ(text.count("cannot write the log file"), 1) << text.constData();
  // The warning names the folder in the platform's own separators.
  EXPECT_GE(text.indexOf(QDir::toNativeSeparators(folder).toLocal8Bit()), 0) << text.constData();
  // Without a file the lines still reach standard error.
  EXPECT_GE(text.indexOf("still running 2"), 0) << text.constData();
}

#ifdef _WIN32
// The folder the system names as the user's local application data, asked without Qt.
QString localAppData() {
  PWSTR path = nullptr;
  // On failure an empty folder is returned, which makes the ASSERT in the test stop it.
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path))) return QString();
  const QString folder = QString::fromWCharArray(path);
  // The string was allocated by the shell call and is freed here once it has been copied.
  CoTaskMemFree(path);
  // Converted to forward slashes so it compares with the paths Qt returns.
  return QDir::fromNativeSeparators(folder);
}

TEST_F(MessageLogTest, OnWindowsTheFileLandsInTheLocalApplicationDataFolder) {
  const QString expected = localAppData() + QStringLiteral("/Molvarine/Quillbox");
  ASSERT_FALSE(localAppData().isEmpty());
  // Windows paths ignore case, and cleanPath normalises the expected path before the comparison.
  EXPECT_EQ(QString::compare(defaultLogFolder(), QDir::cleanPath(expected), Qt::CaseInsensitive), 0)
      << defaultLogFolder().toStdString() << " is not " << expected.toStdString();
  installMessageLog();
  ASSERT_TRUE(openLogFile(defaultLogFolder()));
  // The file lives in the real user folder and may hold lines from earlier runs; the process id
  // makes this run's marker stand out.
  const QString marker = QStringLiteral("marker %1").arg(QCoreApplication::applicationPid());
  qCInfo(lcProgram).noquote() << marker;
  removeMessageLog();
  EXPECT_GE(readFile(expected + QStringLiteral("/quillbox.log")).indexOf(marker.toUtf8()), 0);
}
#else
TEST(LogFolderTest, TheXdgStateFolderOrItsDefault) {
  // isNull tells an unset variable from one set to an empty value, so the right one can be
  // restored at the end.
  const QByteArray saved = qgetenv("XDG_STATE_HOME");
  // An absolute XDG_STATE_HOME is used as the base as it stands.
  qputenv("XDG_STATE_HOME", "/tmp/state-of-the-test");
  EXPECT_EQ(defaultLogFolder(), QStringLiteral("/tmp/state-of-the-test/Molvarine/Quillbox"));
  // A relative path is no XDG folder.
  qputenv("XDG_STATE_HOME", "relative/state");
  EXPECT_EQ(defaultLogFolder(), QDir::homePath() + QStringLiteral("/.local/state/Molvarine/Quillbox"));
  qunsetenv("XDG_STATE_HOME");
  EXPECT_EQ(defaultLogFolder(), QDir::homePath() + QStringLiteral("/.local/state/Molvarine/Quillbox"));
  // Puts back whatever the environment held before the test.
  if (saved.isNull())
    qunsetenv("XDG_STATE_HOME");
  else
    qputenv("XDG_STATE_HOME", saved);
}
#endif

}  // namespace
