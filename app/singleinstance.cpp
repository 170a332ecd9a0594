#include "app/singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "log/logcategories.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <sddl.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int kRecordSize = 8;
constexpr int kConnectTimeoutMs = 1000;
// How long a later copy waits for the running copy to confirm its request.
constexpr int kShowTimeoutMs = 5000;
// Holders keep the lock for at most one request to the running copy.
constexpr int kLockTimeoutMs = 10000;
// A request is one short line; anything longer is not from a copy of ours.
constexpr qint64 kMaxRequest = 1024;
// The running copy's answer once it has taken a request.
constexpr char kShownReply[] = "shown\n";

// Serialises the whole check, and the hand-back at exit, between copies. A lock file
// left by a holder that was killed is recognised as stale by its process id.
QString lockFileName(const QString& key) { return QDir::tempPath() + QLatin1Char('/') + key + QStringLiteral(".lock"); }

enum class Probe { Answers, Refused, Absent };

// Whether a server listens under the name: one that answers, a socket file left by a
// server that died (refused), or nothing.
Probe probeServer(const QString& serverName) {
  QLocalSocket probe;
  probe.connectToServer(serverName);
  if (probe.waitForConnected(kConnectTimeoutMs)) return Probe::Answers;
  return probe.error() == QLocalSocket::ConnectionRefusedError ? Probe::Refused : Probe::Absent;
}

// Windows gives the foreground only to a process the foreground process allows.
void allowForeground(int32_t processId) {
#ifdef Q_OS_WIN
  AllowSetForegroundWindow(static_cast<DWORD>(processId));
#else
  Q_UNUSED(processId);
#endif
}

#ifdef Q_OS_WIN
// The signed-in user's security identifier, which stays the same across renames.
QString userSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return QString();
  QString sid;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<char> buffer(size);
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    LPWSTR text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      sid = QString::fromWCharArray(text);
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return sid;
}
#endif

std::unique_ptr<SingleInstance>& programInstance() {
  static std::unique_ptr<SingleInstance> instance;
  return instance;
}

}  // namespace

QString userSessionScope() {
#ifdef Q_OS_WIN
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  return userSid() + QLatin1Char('/') + QString::number(session);
#else
  QString session = qEnvironmentVariable("XDG_SESSION_ID");
  if (session.isEmpty()) session = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (session.isEmpty()) session = qEnvironmentVariable("DISPLAY");
  return QString::number(getuid()) + QLatin1Char('/') + session;
#endif
}

// Shared memory and local sockets are files whose names have short limits on
// Linux; a digest of the section's name keeps a deep install folder working.
QString platformKey(const QString& sectionName, const QString& scope) {
  const QByteArray digest =
      QCryptographicHash::hash((scope + QLatin1Char('\n') + sectionName).toUtf8(), QCryptographicHash::Sha256);
  return QStringLiteral("quillbox-") + QString::fromLatin1(digest.toHex().left(32));
}

QString sectionName(const QString& executablePath) {
  QString name = executablePath;
  name.remove(QLatin1Char('\\'));
  name.remove(QLatin1Char('/'));
  return name;
}

SingleInstance::SingleInstance(const QString& sectionName) : m_key(platformKey(sectionName)) {
  m_section.setKey(m_key);
}

SingleInstance::~SingleInstance() { finalize(); }

void SingleInstance::readRecord(int32_t& handle, int32_t& count) const {
  const auto* data = static_cast<const char*>(m_section.constData());
  std::memcpy(&handle, data, 4);
  std::memcpy(&count, data + 4, 4);
}

void SingleInstance::writeRecord(int32_t handle, int32_t count) {
  auto* data = static_cast<char*>(m_section.data());
  std::memcpy(data, &handle, 4);
  std::memcpy(data + 4, &count, 4);
}

bool SingleInstance::check(const QString& className, const QString& windowName, int32_t ownHandle, int maxCount) {
  QLockFile lock(lockFileName(m_key));
  if (!lock.tryLock(kLockTimeoutMs))
    throw std::runtime_error("the single-instance lock " + lock.fileName().toStdString() + " cannot be taken");
  // A record just made is all zeros: no copy counted yet.
  if (!m_section.create(kRecordSize)) {
    if (m_section.error() != QSharedMemory::AlreadyExists)
      throw std::runtime_error(m_section.errorString().toStdString());
    if (!m_section.attach()) return true;
  }

  int32_t handle = 0;
  int32_t count = 0;
  readRecord(handle, count);
  if (count < maxCount) {
    registerCopy(ownHandle, count + 1);
    return false;
  }
  allowForeground(handle);
  switch (askRunningCopy(className, windowName)) {
    case Answer::Taken:
      qCInfo(lcInstance, "Another copy runs (process %d) and took the request to show itself; this start ends", handle);
      m_registered = false;
      return true;
    case Answer::Unknown:
      qCWarning(lcInstance,
                "Another copy runs (process %d) but did not confirm the request to show itself; this start ends",
                handle);
      m_registered = false;
      return true;
    case Answer::Gone:
      qCInfo(lcInstance, "The record left by process %d, which no longer runs, is taken over", handle);
      break;
  }
  // Counted copies listen before they let go of the lock, so under it nobody
  // answering means the record was left by a copy that died (shared memory
  // outlives a crash on Linux).
  registerCopy(ownHandle, 1);
  return false;
}

void SingleInstance::registerCopy(int32_t ownHandle, int32_t count) {
  listen();
  writeRecord(ownHandle, count);
}

SingleInstance::Answer SingleInstance::askRunningCopy(const QString& className, const QString& windowName) {
  QLocalSocket socket;
  socket.connectToServer(m_key);
  if (!socket.waitForConnected(kConnectTimeoutMs)) {
    const auto error = socket.error();
    return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
               ? Answer::Gone
               : Answer::Unknown;
  }
  // A pipe holds nothing by itself: the request is delivered only once the running copy
  // reads it, and closing earlier would cancel it. So this copy waits for the confirmation,
  // with events running (a copy in the same process may be the one that answers).
  socket.write((className + QLatin1Char('\t') + windowName + QLatin1Char('\n')).toUtf8());
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(&socket, &QLocalSocket::readyRead, &loop, [&] {
    if (socket.canReadLine()) loop.quit();
  });
  QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
  deadline.start(kShowTimeoutMs);
  if (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState) loop.exec();
  const bool taken = socket.canReadLine() && socket.readLine(kMaxRequest) == kShownReply;
  socket.abort();
  return taken ? Answer::Taken : Answer::Unknown;
}

void SingleInstance::listen() {
  switch (probeServer(m_key)) {
    case Probe::Answers:
      // Under the lock with no copy of ours counted, whatever answers is not ours; Windows
      // would let a second server share the name, so it is refused here on every system.
      m_registered = false;
      throw std::runtime_error("cannot take requests from later copies: another program listens under " +
                               m_key.toStdString());
    case Probe::Refused:
      // A socket file left by a server that died (the record may be gone with it).
      qCInfo(lcInstance) << "A request socket left by an ended copy is removed";
      QLocalServer::removeServer(m_key);
      break;
    case Probe::Absent: break;
  }
  m_server = std::make_unique<QLocalServer>();
  // No access options: with them Qt moves its socket over whatever file has the name,
  // a running copy's included; without them a name in use makes listen fail.
  // Without the server later copies would take this one for dead and run too.
  if (!m_server->listen(m_key)) {
    const std::string error = m_server->errorString().toStdString();
    m_server.reset();
    m_registered = false;
    throw std::runtime_error("cannot take requests from later copies: " + error);
  }
#ifdef Q_OS_UNIX
  // Only this user's copies may ask (the access option would have done this).
  QFile::setPermissions(m_server->fullServerName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
  QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { takeRequest(socket); });
    }
  });
}

void SingleInstance::takeRequest(QLocalSocket* socket) {
  if (socket->bytesAvailable() > kMaxRequest) {
    socket->abort();
    return;
  }
  if (!socket->canReadLine()) return;
  const QString line = QString::fromUtf8(socket->readLine(kMaxRequest)).trimmed();
  const qsizetype tab = line.indexOf(QLatin1Char('\t'));
  const bool ours = tab >= 0 && line.left(tab) == QLatin1String(kWindowClassName) &&
                    line.mid(tab + 1) == QLatin1String(kWindowCaption);
  if (ours) {
    socket->write(kShownReply);
    socket->flush();
  }
  socket->disconnectFromServer();
  if (!ours) return;
  qCInfo(lcInstance) << "A second start asked this copy to show itself";
  if (showRequestHandler) showRequestHandler();
}

void SingleInstance::finalize() {
  if (!m_section.isAttached()) {
    m_server.reset();
    return;
  }
  // The server closes and the count drops in one step, so a copy starting now sees
  // either a running copy that answers or a free record. At exit waiting longer
  // gains nothing, so a lock that cannot be had is not waited for.
  QLockFile lock(lockFileName(m_key));
  lock.tryLock(kLockTimeoutMs);
  m_server.reset();
  if (m_registered) {
    int32_t handle = 0;
    int32_t count = 0;
    readRecord(handle, count);
    writeRecord(handle, count - 1);
  }
  m_section.detach();
}

bool checkPreviousInstance(const QString& className, const QString& windowName, int32_t ownHandle, int maxCount) {
  auto& instance = programInstance();
  instance = std::make_unique<SingleInstance>(sectionName(QCoreApplication::applicationFilePath()));
  return instance->check(className, windowName, ownHandle, maxCount);
}

void setShowRequestHandler(std::function<void()> handler) {
  if (auto& instance = programInstance()) instance->showRequestHandler = std::move(handler);
}

void finalizePreviousInstance() { programInstance().reset(); }
