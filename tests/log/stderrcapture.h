// Standard error of this process led into a file for as long as the object lives, so a
// test can read what went there (and a flood of lines does not fill the test's output).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define QB_DUP _dup
#define QB_DUP2 _dup2
#define QB_CLOSE _close
#define QB_FILENO _fileno
#else
#include <unistd.h>
#define QB_DUP dup
#define QB_DUP2 dup2
#define QB_CLOSE close
#define QB_FILENO fileno
#endif

class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    m_saved = QB_DUP(2);
    m_path = m_dir.filePath(QStringLiteral("stderr.txt"));
    m_file = std::fopen(m_path.toLocal8Bit().constData(), "wb");
    QB_DUP2(QB_FILENO(m_file), 2);
  }
  ~StderrCapture() { restore(); }

  // Everything written to standard error so far.
  QByteArray text() {
    std::fflush(stderr);
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  void restore() {
    if (m_saved < 0) return;
    std::fflush(stderr);
    QB_DUP2(m_saved, 2);
    QB_CLOSE(m_saved);
    m_saved = -1;
    std::fclose(m_file);
  }

 private:
  QTemporaryDir m_dir;
  QString m_path;
  std::FILE* m_file = nullptr;
  int m_saved = -1;
};
