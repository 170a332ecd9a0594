// The log file: quillbox.log in its folder, appended to, and kept small by rotation.
// When it would pass kMaxFileSize it becomes quillbox.log.1 (replacing the older one)
// and a new quillbox.log begins, so the two never hold much more than twice that.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

class LogFile {
 public:
  static constexpr qint64 kMaxFileSize = 1024 * 1024;

  explicit LogFile(const QString& folder);

  // Creates the folder and opens the file; false, with errorString(), when either fails.
  bool open();
  bool isOpen() const { return m_file.isOpen(); }
  // Writes one line (with its line end) at once, rotating first when it would not fit.
  // False when the write failed; the file is then closed.
  bool write(const QByteArray& line);
  void close();

  QString fileName() const { return m_file.fileName(); }
  QString previousFileName() const { return m_file.fileName() + QStringLiteral(".1"); }
  QString errorString() const { return m_error; }

 private:
  void rotate();

  QString m_folder;
  QFile m_file;
  QString m_error;
};
