// Single instance: one running copy per installed executable, user and session. The
// copies share an 8-byte record (4 bytes: the running copy's process id, standing in
// for its application window; 4 bytes: signed count of running copies) in shared
// memory named after the executable's path, and a local socket under the same name
// carries the "show yourself" request to the running copy, which confirms it.
#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QSharedMemory>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The window a later copy asks to be shown, by the names the single-instance protocol
// gives it; the running copy shows itself only for a request naming both.
inline constexpr char kWindowClassName[] = "TfmMainWhite";
inline constexpr char kWindowCaption[] = "Quillbox Gadget White";

// The executable's full path with every path separator removed.
QString sectionName(const QString& executablePath);
// Who may share one running copy: the signed-in user and the session (on Linux the
// login session, or the display where there is none).
QString userSessionScope();
// The key under which a section's shared memory, lock and local socket are made for the
// given user and session.
QString platformKey(const QString& sectionName, const QString& scope = userSessionScope());

// One copy's view of the shared record. The program keeps one for its lifetime;
// tests make several to play several copies.
class SingleInstance {
 public:
  explicit SingleInstance(const QString& sectionName);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when another copy runs and has been asked to show itself, so this one must stop.
  // The request is delivered: this returns once the running copy confirmed it, or after
  // a bounded wait. Throws std::runtime_error when the record cannot be created or this
  // copy cannot take requests from later copies.
  bool check(const QString& className, const QString& windowName, int32_t ownHandle, int maxCount);
  // Gives this copy's count back (when it was counted) and lets go of the record.
  void finalize();

  // Called in the running copy when a later copy asked for kWindowClassName and kWindowCaption.
  std::function<void()> showRequestHandler;

 private:
  // What asking the copy named in the record gave: it took the request, it is gone (no
  // server under its name), or it cannot be told (it may still run).
  enum class Answer { Taken, Gone, Unknown };

  // The record is read and written under the lock of check and finalize.
  void readRecord(int32_t& handle, int32_t& count) const;
  void writeRecord(int32_t handle, int32_t count);
  void registerCopy(int32_t ownHandle, int32_t count);
  Answer askRunningCopy(const QString& className, const QString& windowName);
  void listen();
  void takeRequest(QLocalSocket* socket);

  QString m_key;
  QSharedMemory m_section;
  std::unique_ptr<QLocalServer> m_server;
  bool m_registered = true;
};

// The program's own copy, keyed by its executable; the handler shows the main form.
bool checkPreviousInstance(const QString& className, const QString& windowName, int32_t ownHandle, int maxCount);
void setShowRequestHandler(std::function<void()> handler);
// Unit finalisation: gives the count back at program end.
void finalizePreviousInstance();
