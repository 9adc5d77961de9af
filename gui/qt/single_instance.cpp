/*
 * Decides by a file lock which process is the running instance, and lets later launches reach it
 * over a local socket. The caller first takes the lock, then starts listening; a launch that gets
 * no listener sends a reopen request instead and waits for the answer. Lock and socket share one
 * base path, and the lock guards the socket file: it is replaced or removed only while the lock is
 * held.
 */
#include "gui/qt/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>

namespace gui::qt {
namespace {

// The request a later launch sends and the running instance's answer, one line each.
constexpr char kReopenRequest[] = "reopen\n";
constexpr char kReopenAnswer[] = "ok\n";
// A running instance answers at once; this bounds one that hangs. Between taking the lock and
// listening the running one needs a moment, so a refused connection is tried again until then.
constexpr int kAnswerTimeoutMs = 5000;
constexpr int kConnectRetryMs = 50;

QString qt_path(const std::string& path) {
  return QString::fromStdString(path);
}

}  // namespace

std::string instance_lock_path(const std::string& socket_path) {
  return socket_path + ".lock";
}

Result<std::optional<std::unique_ptr<InstanceListener>>> InstanceListener::take(
    const std::string& socket_path, std::function<void()> on_reopen) {
  const std::string lock_path = instance_lock_path(socket_path);
  // O_CLOEXEC keeps programs started later from inheriting the descriptor, which would hold the
  // lock after this process ends. O_NOFOLLOW makes the open fail on a symbolic link.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail("cannot open the instance lock " + lock_path + ": " + os_error_message(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close may change errno.
    const int error = errno;
    ::close(fd);
    // An empty optional is a success value: another process holds the lock, as opposed to an error
    // in locking.
    if (error == EWOULDBLOCK) return std::optional<std::unique_ptr<InstanceListener>>();
    return fail("cannot lock " + lock_path + ": " + os_error_message(error));
  }
  // From here the listener owns the descriptor and closes it in its destructor.
  return std::optional(
      std::unique_ptr<InstanceListener>(new InstanceListener(socket_path, fd, std::move(on_reopen))));
}

InstanceListener::InstanceListener(std::string socket_path, int lock_fd, std::function<void()> on_reopen)
    : socket_path_(std::move(socket_path)), lock_fd_(lock_fd), on_reopen_(std::move(on_reopen)) {
  QObject::connect(&server_, &QLocalServer::newConnection, [this] {
    while (QLocalSocket* client = server_.nextPendingConnection()) serve(client);
  });
}

InstanceListener::~InstanceListener() {
  // The socket goes before the lock: in the other order a new instance could already be listening,
  // and its socket file would be deleted here.
  if (server_.isListening()) {
    server_.close();
    QLocalServer::removeServer(qt_path(socket_path_));
  }
  ::close(lock_fd_);  // releases the lock
}

Result<void> InstanceListener::listen() {
  // Holding the lock means no instance answers at the socket: a file left there is stale.
  QLocalServer::removeServer(qt_path(socket_path_));
  // Limits the socket to the same user; it takes effect only when set before listening.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(qt_path(socket_path_)))
    return fail("cannot listen at " + socket_path_ + ": " + server_.errorString().toStdString());
  return {};
}

// The client object deletes itself on disconnect. A read signal may bring part of a line or
// several, so only complete lines are handled, and unknown ones are skipped.
void InstanceListener::serve(QLocalSocket* client) {
  QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
  QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
    while (client->canReadLine()) {
      if (client->readLine() != kReopenRequest) continue;
      client->write(kReopenAnswer);
      // Pushes the answer out before the callback runs, so a slow callback does not keep the other
      // launch waiting.
      client->flush();
      if (on_reopen_) on_reopen_();
    }
  });
}

Result<void> request_reopen(const std::string& socket_path) {
  QLocalSocket socket;
  QElapsedTimer elapsed;
  elapsed.start();
  for (;;) {
    socket.connectToServer(qt_path(socket_path));
    if (socket.waitForConnected(kAnswerTimeoutMs)) break;
    // A refused connection fails quickly and is retried about every 50 ms until 5000 ms have
    // passed.
    if (elapsed.elapsed() > kAnswerTimeoutMs)
      return fail("the running instance does not answer at " + socket_path + ": " +
                  socket.errorString().toStdString());
    // Returns the socket to its unconnected state so that the next attempt can start.
    socket.abort();
    QThread::msleep(kConnectRetryMs);
  }
  socket.write(kReopenRequest);
  if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
    return fail("cannot ask the running instance at " + socket_path +
                " to reopen: " + socket.errorString().toStdString());
  // The answer may arrive in pieces; the timeout applies to each wait, not to the whole loop.
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(kAnswerTimeoutMs))
      return fail("the running instance at " + socket_path +
                  " did not answer: " + socket.errorString().toStdString());
  }
  if (socket.readLine() != kReopenAnswer)
    return fail("the running instance at " + socket_path + " gave an unexpected answer");
  socket.disconnectFromServer();
  return {};
}

}  // namespace gui::qt
