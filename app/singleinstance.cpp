#include "singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalSocket>

#include <cstring>
#include <stdexcept>

namespace {

constexpr int kRecordSize = 8;
constexpr int kConnectTimeoutMs = 1000;
// A request is one short line; anything longer is not from a copy of ours.
constexpr qint64 kMaxRequest = 1024;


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

bool SingleInstance::readRecord(int32_t& handle, int32_t& count) {
  if (!m_section.lock()) return false;
  const auto* data = static_cast<const char*>(m_section.constData());
  std::memcpy(&handle, data, 4);
  std::memcpy(&count, data + 4, 4);
  m_section.unlock();
  return true;
}

void SingleInstance::writeRecord(int32_t handle, int32_t count) {
  if (!m_section.lock()) return;
  auto* data = static_cast<char*>(m_section.data());
  std::memcpy(data, &handle, 4);
  std::memcpy(data + 4, &count, 4);
  m_section.unlock();
}

bool SingleInstance::check(const QString& className, const QString& windowName, int32_t ownHandle,
                              int maxCount) {
  if (m_section.create(kRecordSize)) {
    writeRecord(ownHandle, 1);
    listen();
    return false;
  }
  if (m_section.error() != QSharedMemory::AlreadyExists)
    throw std::runtime_error(m_section.errorString().toStdString());
  if (!m_section.attach()) return true;

  int32_t handle = 0;
  int32_t count = 0;
  if (!readRecord(handle, count)) return true;
  if (count < maxCount) {
    writeRecord(ownHandle, count + 1);
    listen();
    return false;
  }
  if (askRunningCopy(className, windowName)) {
    m_registered = false;
    return true;
  }
  // Nobody answers under the name: the record was left by a copy that died
  // without giving its count back (shared memory outlives a crash on Linux).
  writeRecord(ownHandle, 1);
  listen();
  return false;
}

bool SingleInstance::askRunningCopy(const QString& className, const QString& windowName) {
  QLocalSocket socket;
  socket.connectToServer(platformKey(m_name));
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write((className + QLatin1Char('\t') + windowName + QLatin1Char('\n')).toUtf8());
  socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  return true;
}

void SingleInstance::listen() {
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left by a crashed copy would make listen fail.
  QLocalServer::removeServer(platformKey(m_name));
  if (!m_server->listen(platformKey(m_name))) return;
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
        if (showRequestHandler) showRequestHandler(line.left(tab), line.mid(tab + 1));
      });
    }
  });
}

void SingleInstance::finalize() {
  m_server.reset();
  if (!m_section.isAttached()) return;
  if (m_registered) {
    int32_t handle = 0;
    int32_t count = 0;
    if (readRecord(handle, count)) writeRecord(handle, count - 1);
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
