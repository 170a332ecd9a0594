/*
 * Limits how many copies of the program run at once, keyed by the executable's path. A
 * shared-memory record holds a handle and a count of registered copies. Each copy that registers
 * raises the count and listens on a local socket under the same key. A copy that is turned away
 * sends the running copy one request line instead. One TPreviousInstance per process is kept in a
 * function-local static and driven through the three free functions at the end, and tearing it
 * down runs Finalize, which gives the count back.
 */
#include "CheckPrevious.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalSocket>

#include <cstring>
#include <stdexcept>

namespace {

// Two int32 values: the handle at bytes 0 to 3, the count at bytes 4 to 7.
constexpr int kRecordSize = 8;
constexpr int kConnectTimeoutMs = 1000;
// A request is one short line; anything longer is not from a copy of ours.
constexpr qint64 kMaxRequest = 1024;


// Holds the process's one instance; CheckPreviousInstance fills it and FinalizePreviousInstance
// empties it.
std::unique_ptr<TPreviousInstance>& ProgramInstance() {
  static std::unique_ptr<TPreviousInstance> instance;
  return instance;
}

}  // namespace

// Shared memory and local sockets are files whose names have short limits on
// Linux; a digest of the section's name keeps a deep install folder working.
QString PlatformKey(const QString& sectionName) {
  const QByteArray digest = QCryptographicHash::hash(sectionName.toUtf8(), QCryptographicHash::Sha256);
  // The key uses the first 32 hex digits, 16 of the digest's 32 bytes, so its length does not grow
  // with the path.
  return QStringLiteral("quillbox-") + QString::fromLatin1(digest.toHex().left(32));
}

// Strips every slash and backslash, so "/opt/app/bin" becomes "optappbin"; PlatformKey then
// digests this.
QString SectionName(const QString& executablePath) {
  QString name = executablePath;
  name.remove(QLatin1Char('\\'));
  name.remove(QLatin1Char('/'));
  return name;
}

TPreviousInstance::TPreviousInstance(const QString& sectionName) : FName(sectionName) {
  FSection.setKey(PlatformKey(FName));
}

TPreviousInstance::~TPreviousInstance() { Finalize(); }

// Returns false without touching the outputs when the lock fails; memcpy reads the fields with no
// alignment demand on the block.
bool TPreviousInstance::ReadRecord(int32_t& handle, int32_t& count) {
  if (!FSection.lock()) return false;
  const auto* data = static_cast<const char*>(FSection.constData());
  std::memcpy(&handle, data, 4);
  std::memcpy(&count, data + 4, 4);
  FSection.unlock();
  return true;
}

void TPreviousInstance::WriteRecord(int32_t handle, int32_t count) {
  if (!FSection.lock()) return;
  auto* data = static_cast<char*>(FSection.data());
  std::memcpy(data, &handle, 4);
  std::memcpy(data + 4, &count, 4);
  FSection.unlock();
}

// Returns true when this process should give way and false once it has registered and listens. If
// it creates the block, it is the first copy and the count is 1. Any creation error other than an
// existing block throws, and failing to attach or read gives true. With maxCount 2 and a stored
// count of 1, the count becomes 2 and this copy runs; at a count of 2 the running copy is asked
// instead.
bool TPreviousInstance::Check(const QString& className, const QString& windowName, int32_t ownHandle,
                              int maxCount) {
  if (FSection.create(kRecordSize)) {
    WriteRecord(ownHandle, 1);
    Listen();
    return false;
  }
  if (FSection.error() != QSharedMemory::AlreadyExists)
    throw std::runtime_error(FSection.errorString().toStdString());
  if (!FSection.attach()) return true;

  int32_t handle = 0;
  int32_t count = 0;
  if (!ReadRecord(handle, count)) return true;
  if (count < maxCount) {
    WriteRecord(ownHandle, count + 1);
    Listen();
    return false;
  }
  if (AskRunningCopy(className, windowName)) {
    // A copy that gave way never raised the count, so Finalize must not lower it.
    FRegistered = false;
    return true;
  }
  // Nobody answers under the name: the record was left by a copy that died
  // without giving its count back (shared memory outlives a crash on Linux).
  WriteRecord(ownHandle, 1);
  Listen();
  return false;
}

// Returns true only when a copy listens under the key; the line "className TAB windowName" plus
// newline is sent and no reply is awaited.
bool TPreviousInstance::AskRunningCopy(const QString& className, const QString& windowName) {
  QLocalSocket socket;
  socket.connectToServer(PlatformKey(FName));
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write((className + QLatin1Char('\t') + windowName + QLatin1Char('\n')).toUtf8());
  socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  return true;
}

void TPreviousInstance::Listen() {
  FServer = std::make_unique<QLocalServer>();
  // UserAccessOption lets only the same user connect.
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left by a crashed copy would make listen fail.
  QLocalServer::removeServer(PlatformKey(FName));
  if (!FServer->listen(PlatformKey(FName))) return;
  QObject::connect(FServer.get(), &QLocalServer::newConnection, FServer.get(), [this] {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // Once more than kMaxRequest unread bytes pile up, the connection is dropped instead of
        // read.
        if (socket->bytesAvailable() > kMaxRequest) {
          socket->abort();
          return;
        }
        if (!socket->canReadLine()) return;
        const QString line = QString::fromUtf8(socket->readLine(kMaxRequest)).trimmed();
        socket->disconnectFromServer();
        // Only the first tab splits, so a window name may hold more tabs; a line without a tab is
        // ignored.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) return;
        if (OnShowRequest) OnShowRequest(line.left(tab), line.mid(tab + 1));
      });
    }
  });
}

void TPreviousInstance::Finalize() {
  // The server goes first so no request is handled while the record is given back.
  FServer.reset();
  if (!FSection.isAttached()) return;
  if (FRegistered) {
    int32_t handle = 0;
    int32_t count = 0;
    // The handle stays as read; only the count drops by one.
    if (ReadRecord(handle, count)) WriteRecord(handle, count - 1);
  }
  FSection.detach();
}

bool CheckPreviousInstance(const QString& className, const QString& windowName, int32_t ownHandle, int maxCount) {
  auto& instance = ProgramInstance();
  // Assigning replaces any earlier instance, whose destructor runs Finalize before the new one
  // checks.
  instance = std::make_unique<TPreviousInstance>(SectionName(QCoreApplication::applicationFilePath()));
  return instance->Check(className, windowName, ownHandle, maxCount);
}

void SetShowRequestHandler(std::function<void(const QString& className, const QString& windowName)> handler) {
  // Does nothing before CheckPreviousInstance has made an instance, so it must be called after it.
  if (auto& instance = ProgramInstance()) instance->OnShowRequest = std::move(handler);
}

// The reset runs the destructor and with it Finalize.
void FinalizePreviousInstance() { ProgramInstance().reset(); }
