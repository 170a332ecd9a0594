/*
 * Turns SIGTERM, SIGINT and SIGHUP into closing the given form. The signal handler writes one byte
 * into one end of a socket pair, and a QSocketNotifier on the other end wakes the event loop,
 * which reads the byte and closes the form there.
 */
#include "app/termination.h"

#include <QWidget>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include "log/logcategories.h"

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace {

int terminationPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void signalReceived(int) {
  const char byte = 1;
  (void)!::write(terminationPipe[0], &byte, 1);
}

}  // namespace

void closeOnTermination(QWidget* form) {
  // Installs only once per process; if the socket pair cannot be made, no handler is installed and
  // the signals keep their default action.
  if (terminationPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, terminationPipe) != 0) return;
  // Parented to the form, so the notifier is deleted with it.
  auto* notifier = new QSocketNotifier(terminationPipe[1], QSocketNotifier::Read, form);
  QObject::connect(notifier, &QSocketNotifier::activated, form, [form] {
    char byte = 0;
    (void)!::read(terminationPipe[1], &byte, 1);
    qCInfo(lcWindow) << "Asked to end from outside (session end or signal)";
    form->close();
  });
  struct sigaction action = {};
  action.sa_handler = signalReceived;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume instead of failing when a signal arrives.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

#else

// Elsewhere the platform ends the session through the window itself.
void closeOnTermination(QWidget*) {}

#endif
