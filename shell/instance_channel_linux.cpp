// The channel on Linux: a Unix-domain stream socket in the instance folder, watched from the event
// loop. Plain sockets rather than Qt's local sockets: those come with Qt's network module, a library
// every start would load and keep mapped for this one socket.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "instance_channel.h"

namespace {
constexpr size_t kRequestLength = sizeof kShowRequest - 1;
constexpr size_t kAnswerLength = sizeof kShownAnswer - 1;

// The address of the socket file at `path`: the path itself where it fits sockaddr_un (108 bytes),
// else the same file reached through a handle of its folder (/proc/self/fd/N/NAME), so that a long
// folder keeps the socket where the lock is.
class SocketAddress {
 public:
  explicit SocketAddress(const QString& path) {
    address_.sun_family = AF_UNIX;
    QByteArray name = QFile::encodeName(path);
    if (size_t(name.size()) >= sizeof address_.sun_path) {
      const QFileInfo file(path);
      folder_ = ::open(QFile::encodeName(file.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder_ < 0) return;
      name = "/proc/self/fd/" + QByteArray::number(folder_) + '/' + QFile::encodeName(file.fileName());
      if (size_t(name.size()) >= sizeof address_.sun_path) return;
    }
    std::memcpy(address_.sun_path, name.constData(), size_t(name.size()));
    valid_ = true;
  }
  ~SocketAddress() {
    if (folder_ >= 0) ::close(folder_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool Valid() const { return valid_; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t Size() const { return sizeof address_; }

 private:
  sockaddr_un address_{};
  int folder_ = -1;
  bool valid_ = false;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// One later start's connection: its request read as it comes, answered, closed.
class Connection final : public QObject {
 public:
  Connection(int fd, QObject* listener, std::function<void()> onShow)
      : QObject(listener), fd_(fd), notifier_(fd, QSocketNotifier::Read, this), onShow_(std::move(onShow)) {
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
  }
  ~Connection() override {
    notifier_.setEnabled(false);
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  void Read() {
    // One short line is all a later start sends: anything longer is not one, and is not read.
    char buffer[kRequestLength];
    const ssize_t n = ::recv(fd_, buffer, kRequestLength - size_t(request_.size()), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n > 0) {
      request_.append(buffer, int(n));
      if (!request_.contains('\n') && size_t(request_.size()) < kRequestLength) return;
      if (request_ == kShowRequest) {
        ::send(fd_, kShownAnswer, kAnswerLength, MSG_NOSIGNAL | MSG_DONTWAIT);  // fits an empty buffer
        // From the event loop: the window may open boxes, which must not run inside this read.
        QTimer::singleShot(0, parent(), onShow_);
      }
    }
    notifier_.setEnabled(false);
    ::close(std::exchange(fd_, -1));
    deleteLater();
  }

  int fd_;
  QSocketNotifier notifier_;
  std::function<void()> onShow_;
  QByteArray request_;
};

class SocketListener final : public QObject, public InstanceListener {
 public:
  SocketListener(int fd, QString path, const struct stat& bound, std::function<void()> onShow)
      : fd_(fd),
        path_(std::move(path)),
        device_(bound.st_dev),
        inode_(bound.st_ino),
        notifier_(fd, QSocketNotifier::Read, this),
        onShow_(std::move(onShow)) {
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { Accept(); });
  }
  ~SocketListener() override {
    notifier_.setEnabled(false);
    ::close(fd_);
    // Its file goes with it, unless another program has put its own there since.
    struct stat st {};
    if (::lstat(QFile::encodeName(path_).constData(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
      ::unlink(QFile::encodeName(path_).constData());
  }

 private:
  void Accept() {
    for (;;) {
      const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (connection < 0) return;  // none left (EAGAIN), or one that went before it was taken
      new Connection(connection, this, onShow_);
    }
  }

  int fd_;
  QString path_;
  dev_t device_;
  ino_t inode_;
  QSocketNotifier notifier_;
  std::function<void()> onShow_;
};

// Waits up to `ms` for `events` on `fd`; false on a timeout or an error.
bool WaitFor(int fd, short events, int ms) {
  pollfd one{fd, events, 0};
  int ready;
  do ready = ::poll(&one, 1, ms);
  while (ready < 0 && errno == EINTR);
  return ready > 0;
}
}  // namespace

std::unique_ptr<InstanceListener> ListenForLaterStarts(const QString& name, std::function<void()> onShow) {
  const QByteArray path = QFile::encodeName(name);
  auto refused = [&](const char* why) {
    std::fprintf(stderr, "barrier-emulator: cannot listen on %s: %s\n", path.constData(), why);
    return nullptr;
  };
  // A socket there was left by a program that was killed: the lock is this program's now, so
  // nobody listens on it. Anything else of that name was not put there by the program, and stays.
  struct stat st {};
  if (::lstat(path.constData(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return refused("something that is not a socket is in its place");
    if (::unlink(path.constData()) != 0 && errno != ENOENT) return refused(std::strerror(errno));
  }
  const SocketAddress address(name);
  if (!address.Valid()) return refused("its folder cannot be reached");
  Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0 || ::bind(fd.Get(), address.Get(), address.Size()) != 0) return refused(std::strerror(errno));
  // The user's alone before anyone can connect (the folder is private too).
  if (::chmod(path.constData(), 0600) != 0 || ::lstat(path.constData(), &st) != 0 || ::listen(fd.Get(), 8) != 0) {
    const int error = errno;
    ::unlink(path.constData());
    return refused(std::strerror(error));
  }
  return std::make_unique<SocketListener>(fd.Release(), name, st, std::move(onShow));
}

bool AskRunningProgramToShow(const QString& name, std::chrono::milliseconds patience) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + patience;
  auto left = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return ms > 0 ? int(std::min<long long>(ms, 1 << 30)) : 0;
  };
  const SocketAddress address(name);
  if (!address.Valid()) return false;
  const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) return false;
  for (;;) {
    if (::connect(fd.Get(), address.Get(), address.Size()) == 0) break;
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) {
      int error = 0;
      socklen_t size = sizeof error;
      if (!WaitFor(fd.Get(), POLLOUT, left()) || ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
          error != 0)
        return false;
      break;
    }
    // A listener whose queue is full: it may take this one in a moment.
    if (errno != EAGAIN || left() == 0) return false;
    WaitFor(-1, 0, std::min(left(), 20));
  }
  size_t sent = 0;
  while (sent < kRequestLength) {
    const ssize_t n = ::send(fd.Get(), kShowRequest + sent, kRequestLength - sent, MSG_NOSIGNAL);
    if (n > 0) sent += size_t(n);
    else if (n < 0 && errno == EINTR) continue;
    else if (n < 0 && errno == EAGAIN && WaitFor(fd.Get(), POLLOUT, left())) continue;
    else return false;
  }
  // At most the answer's length is read: whatever else the other side sends is left unread.
  char answer[kAnswerLength];
  size_t got = 0;
  while (got < kAnswerLength && !std::memchr(answer, '\n', got)) {
    if (!WaitFor(fd.Get(), POLLIN, left())) break;
    const ssize_t n = ::recv(fd.Get(), answer + got, kAnswerLength - got, 0);
    if (n > 0) got += size_t(n);
    else if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    else break;  // closed
  }
  return got == kAnswerLength && std::memcmp(answer, kShownAnswer, kAnswerLength) == 0;
}
