#include "log/logfile.h"

#include <QDir>

LogFile::LogFile(const QString& folder) : m_folder(folder) {
  m_file.setFileName(QDir(folder).filePath(QStringLiteral("quillbox.log")));
}

bool LogFile::open() {
  if (!QDir().mkpath(m_folder)) {
    m_error = QStringLiteral("the folder cannot be created");
    return false;
  }
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
    m_error = m_file.errorString();
    return false;
  }
  return true;
}

bool LogFile::write(const QByteArray& line) {
  if (!m_file.isOpen()) return false;
  if (m_file.size() > 0 && m_file.size() + line.size() > kMaxFileSize) rotate();
  // Each line reaches the file at once: the trail must survive a crash.
  if (!m_file.isOpen() || m_file.write(line) != line.size() || !m_file.flush()) {
    m_error = m_file.isOpen() ? m_file.errorString() : m_error;
    m_file.close();
    return false;
  }
  return true;
}

void LogFile::close() { m_file.close(); }

void LogFile::rotate() {
  m_file.close();
  QFile::remove(previousFileName());
  // Another process holding the file (a second start, on Windows) keeps it from being
  // renamed; the lines then go on into the same file and rotation is tried again.
  QFile::rename(m_file.fileName(), previousFileName());
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) m_error = m_file.errorString();
}
