// The channel on Windows: a named pipe in the session's own namespace, through Qt's local sockets.
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "instance_channel.h"

namespace {
class PipeListener final : public InstanceListener {
 public:
  explicit PipeListener(std::function<void()> onShow) : onShow_(std::move(onShow)) {}

  bool Listen(const QString& name) {
    QLocalServer::removeServer(name);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name)) {
      std::fprintf(stderr, "barrier-emulator: cannot listen on %s: %s\n", qPrintable(name),
                   qPrintable(server_.errorString()));
      return false;
    }
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
      while (QLocalSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
          // One short line is all a later start sends: anything longer is not one.
          if (!socket->canReadLine() && socket->bytesAvailable() < qint64(sizeof kShowRequest)) return;
          const bool show = socket->readLine(sizeof kShowRequest) == kShowRequest;
          if (show) {
            socket->write(kShownAnswer);
            socket->flush();
            // From the event loop: the window may open boxes, which must not run inside this read.
            QTimer::singleShot(0, &server_, onShow_);
          }
          socket->disconnectFromServer();
        });
      }
    });
    return true;
  }

 private:
  QLocalServer server_;
  std::function<void()> onShow_;
};
}  // namespace

std::unique_ptr<InstanceListener> ListenForLaterStarts(const QString& name, std::function<void()> onShow) {
  auto listener = std::make_unique<PipeListener>(std::move(onShow));
  if (!listener->Listen(name)) return nullptr;
  return listener;
}

bool AskRunningProgramToShow(const QString& name, std::chrono::milliseconds patience) {
  QElapsedTimer clock;
  clock.start();
  auto left = [&] { return std::max<int>(1, static_cast<int>(patience.count() - clock.elapsed())); };
  QLocalSocket socket;
  socket.setReadBufferSize(64);  // a peer that streams fills no memory
  socket.connectToServer(name);
  if (!socket.waitForConnected(left())) return false;
  socket.write(kShowRequest);
  if (!socket.waitForBytesWritten(left())) return false;
  // At most the answer's length is read: whatever else the other side sends is left unread.
  const qint64 expected = qint64(sizeof kShownAnswer - 1);
  QByteArray answer;
  for (;;) {
    answer += socket.read(expected - answer.size());
    if (answer.size() >= expected || answer.contains('\n') || clock.elapsed() >= patience.count()) break;
    if (!socket.waitForReadyRead(left())) {
      answer += socket.read(expected - answer.size());  // the answer may come with the close
      break;
    }
  }
  return answer == kShownAnswer;
}
