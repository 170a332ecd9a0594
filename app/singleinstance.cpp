#include "singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>

#include <cstring>
#include <stdexcept>

#include "logcategories.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

constexpr int kRecordSize = 8;
constexpr int kConnectTimeoutMs = 1000;
// Holders keep the lock for at most one connection attempt.
constexpr int kLockTimeoutMs = 10000;
// A request is one short line; anything longer is not from a copy of ours.
constexpr qint64 kMaxRequest = 1024;

// Serialises the whole check, and the hand-back at exit, between copies. A lock file
// left by a holder that was killed is recognised as stale by its process id.
QString LockFileName(const QString& sectionName) {
  return QDir::tempPath() + QLatin1Char('/') + platformKey(sectionName) + QStringLiteral(".lock");
}

bool ConnectionRefused(const QString& serverName) {
  QLocalSocket probe;
  probe.connectToServer(serverName);
  return !probe.waitForConnected(kConnectTimeoutMs) && probe.error() == QLocalSocket::ConnectionRefusedError;
}

// Windows gives the foreground only to a process the foreground process allows.
void allowForeground(int32_t processId) {
#ifdef Q_OS_WIN
  AllowSetForegroundWindow(static_cast<DWORD>(processId));
#else
  Q_UNUSED(processId);
#endif
}


std::unique_ptr<SingleInstance>& programInstance() {
  static std::unique_ptr<SingleInstance> instance;
  return instance;
}

}  // namespace

// Shared memory and local sockets are files whose names have short limits on
// Linux; a digest of the section's name keeps a deep install folder working.
QString platformKey(const QString& sectionName) {
  const QByteArray digest = QCryptographicHash::hash(sectionName.toUtf8(), QCryptographicHash::Sha256);
  return QStringLiteral("quillbox-") + QString::fromLatin1(digest.toHex().left(32));
}

QString sectionName(const QString& executablePath) {
  QString name = executablePath;
  name.remove(QLatin1Char('\\'));
  name.remove(QLatin1Char('/'));
  return name;
}

SingleInstance::SingleInstance(const QString& sectionName) : m_name(sectionName) {
  m_section.setKey(platformKey(m_name));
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

bool SingleInstance::check(const QString& className, const QString& windowName, int32_t ownHandle,
                              int maxCount) {
  QLockFile lock(LockFileName(m_name));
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
    case TAnswer::Asked:
      qCInfo(lcInstance, "Another copy runs (process %d) and was asked to show itself; this start ends", handle);
      m_registered = false;
      return true;
    case TAnswer::Unknown:
      qCWarning(lcInstance, "Another copy runs (process %d) but cannot be asked to show itself; this start ends",
                handle);
      m_registered = false;
      return true;
    case TAnswer::Gone:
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

SingleInstance::TAnswer SingleInstance::askRunningCopy(const QString& className, const QString& windowName) {
  QLocalSocket socket;
  socket.connectToServer(platformKey(m_name));
  if (!socket.waitForConnected(kConnectTimeoutMs)) {
    const auto error = socket.error();
    return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
               ? TAnswer::Gone
               : TAnswer::Unknown;
  }
  socket.write((className + QLatin1Char('\t') + windowName + QLatin1Char('\n')).toUtf8());
  socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  return TAnswer::Asked;
}

void SingleInstance::listen() {
  // A socket file that refuses connections was left by a server that died (the
  // record may be gone with it); one that answers is alive and stays.
  if (ConnectionRefused(platformKey(m_name))) {
    qCInfo(lcInstance) << "A request socket left by an ended copy is removed";
    QLocalServer::removeServer(platformKey(m_name));
  }
  m_server = std::make_unique<QLocalServer>();
  // No access options: with them Qt moves its socket over whatever file has the name,
  // a running copy's included; without them a name in use makes listen fail.
  // Without the server later copies would take this one for dead and run too.
  if (!m_server->listen(platformKey(m_name))) {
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
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        if (socket->bytesAvailable() > kMaxRequest) {
          socket->abort();
          return;
        }
        if (!socket->canReadLine()) return;
        const QString line = QString::fromUtf8(socket->readLine(kMaxRequest)).trimmed();
        socket->disconnectFromServer();
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) return;
        qCInfo(lcInstance) << "A second start asked this copy to show itself";
        if (showRequestHandler) showRequestHandler(line.left(tab), line.mid(tab + 1));
      });
    }
  });
}

void SingleInstance::finalize() {
  if (!m_section.isAttached()) {
    m_server.reset();
    return;
  }
  // The server closes and the count drops in one step, so a copy starting now sees
  // either a running copy that answers or a free record. At exit waiting longer
  // gains nothing, so a lock that cannot be had is not waited for.
  QLockFile lock(LockFileName(m_name));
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

void setShowRequestHandler(std::function<void(const QString& className, const QString& windowName)> handler) {
  if (auto& instance = programInstance()) instance->showRequestHandler = std::move(handler);
}

void finalizePreviousInstance() { programInstance().reset(); }
