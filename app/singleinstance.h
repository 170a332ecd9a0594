// Single instance: one running copy per installed executable. The copies share
// an 8-byte record (4 bytes: the running copy's process id, standing in for its
// application window; 4 bytes: signed count of running copies) in shared memory
// named after the executable's path, and a local socket under the same name
// carries the "show yourself" request to the running copy.
#pragma once

#include <QLocalServer>
#include <QSharedMemory>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The executable's full path with every path separator removed.
QString sectionName(const QString& executablePath);
// The key under which a section's shared memory and local socket are made.
QString platformKey(const QString& sectionName);

// One copy's view of the shared record. The program keeps one for its lifetime;
// tests make several to play several copies.
class SingleInstance {
 public:
  explicit SingleInstance(const QString& sectionName);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another copy runs and has been asked to show itself, so this one must stop.
  // Throws std::runtime_error when the record cannot be created or this copy cannot
  // take requests from later copies.
  bool check(const QString& className, const QString& windowName, int32_t ownHandle, int maxCount);
  // Gives this copy's count back (when it was counted) and lets go of the record.
  void finalize();

  // Called in the running copy with the class and window name a later copy asked for.
  std::function<void(const QString& className, const QString& windowName)> showRequestHandler;

 private:
  // What asking the copy named in the record gave: it was asked, it is gone (no
  // server under its name), or it cannot be told (it may still run).
  enum class TAnswer { Asked, Gone, Unknown };

  // The record is read and written under the lock of Check and Finalize.
  void readRecord(int32_t& handle, int32_t& count) const;
  void writeRecord(int32_t handle, int32_t count);
  void registerCopy(int32_t ownHandle, int32_t count);
  TAnswer askRunningCopy(const QString& className, const QString& windowName);
  void listen();

  QString m_name;
  QSharedMemory m_section;
  std::unique_ptr<QLocalServer> m_server;
  bool m_registered = true;
};

// The program's own copy, keyed by its executable; the handler shows the main form.
bool checkPreviousInstance(const QString& className, const QString& windowName, int32_t ownHandle, int maxCount);
void setShowRequestHandler(std::function<void(const QString& className, const QString& windowName)> handler);
// Unit finalisation: gives the count back at program end.
void finalizePreviousInstance();
