#include "log/messagelog.h"

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "log/logfile.h"

namespace {

// Lines kept for the file until it opens (the single-instance check comes first).
constexpr qsizetype kMaxWaitingLines = 200;

// A program started from the desktop on Windows has no standard error; elsewhere it
// leads to a terminal, the journal or the session's error file.
bool hasStandardError() {
#ifdef Q_OS_WIN
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
#else
  return fcntl(STDERR_FILENO, F_GETFD) != -1;
#endif
}

const char* levelName(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
  }
  return "info";
}

class MessageLog {
 public:
  void write(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    const QMutexLocker lock(&m_mutex);
    if (m_toStandardError) {
      std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
      std::fflush(stderr);
    }
    if (m_file) {
      if (!m_file->write(bytes)) fileFailed();
    } else if (m_waiting.size() < kMaxWaitingLines) {
      m_waiting.append(bytes);
    }
  }

  bool openFile(const QString& folder) {
    const QMutexLocker lock(&m_mutex);
    m_file = std::make_unique<LogFile>(folder);
    if (!m_file->open()) {
      warn(QStringLiteral("cannot write the log file in %1 (%2); going on without it")
               .arg(QDir::toNativeSeparators(folder), m_file->errorString()));
      m_file.reset();
      m_waiting.clear();
      return false;
    }
    for (const QByteArray& bytes : std::as_const(m_waiting))
      if (!m_file->write(bytes)) {
        fileFailed();
        break;
      }
    m_waiting.clear();
    return m_file != nullptr;
  }

  void close() {
    const QMutexLocker lock(&m_mutex);
    m_file.reset();
    m_waiting.clear();
  }

 private:
  // Called with the mutex held.
  void fileFailed() {
    warn(QStringLiteral("cannot write the log file %1 (%2); going on without it")
             .arg(QDir::toNativeSeparators(m_file->fileName()), m_file->errorString()));
    m_file.reset();
  }

  // The one line about the log itself: on standard error even where the lines are not.
  static void warn(const QString& text) {
    if (!hasStandardError()) return;
    std::fprintf(stderr, "quillbox: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
  }

  QMutex m_mutex;
  std::unique_ptr<LogFile> m_file;
  QList<QByteArray> m_waiting;
  const bool m_toStandardError = hasStandardError();
};

MessageLog*& installedLog() {
  static MessageLog* log = nullptr;
  return log;
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // A message raised while a line is written (by the file itself) would wait for its own lock.
  thread_local bool writing = false;
  MessageLog* log = installedLog();
  if (!log || writing) return;
  writing = true;
  log->write(formatLogLine(type, context.category, message));
  writing = false;
}

}  // namespace

QString defaultLogFolder() {
#ifdef Q_OS_WIN
  // Qt's generic data location on Windows is the user's local application data folder.
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  // A relative path is invalid there and is ignored, as the XDG rules ask.
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.local/state");
#endif
  return QDir::cleanPath(base + QStringLiteral("/Molvarine/Quillbox"));
}

void enableVerboseLog() { QLoggingCategory::setFilterRules(QStringLiteral("quillbox.*.debug=true")); }

void installMessageLog() {
  if (!installedLog()) installedLog() = new MessageLog;
  qInstallMessageHandler(handleMessage);
}

bool openLogFile(const QString& folder) {
  if (!installedLog()) installMessageLog();
  return installedLog()->openFile(folder);
}

void removeMessageLog() {
  qInstallMessageHandler(nullptr);
  if (MessageLog* log = installedLog()) log->close();
}

QString formatLogLine(QtMsgType type, const char* category, const QString& message) {
  // The desk's local time, with its offset to set it beside other machines' logs.
  const QDateTime now = QDateTime::currentDateTime();
  return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
         QLatin1String(levelName(type)) + QLatin1Char(' ') + QLatin1String(category ? category : "default") +
         QStringLiteral(": ") + message;
}
