/*
 * Implements TtySystem by passing each call straight to the Linux system call or ioctl it names.
 * Each returns that call's own result and leaves errno as the call set it, so callers read the
 * failure from errno themselves.
 */
#include "serial/posix/tty_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

int LinuxTtySystem::Open(const char* path, int flags) { return open(path, flags); }
int LinuxTtySystem::Close(int fd) { return close(fd); }
int LinuxTtySystem::IsTty(int fd) { return isatty(fd); }
int LinuxTtySystem::Lock(int fd, int operation) { return flock(fd, operation); }
int LinuxTtySystem::SetExclusive(int fd) { return ioctl(fd, TIOCEXCL); }
int LinuxTtySystem::GetAttributes(int fd, termios& tio) { return tcgetattr(fd, &tio); }
// TCSANOW applies the settings at once, without waiting for queued output to be sent.
int LinuxTtySystem::SetAttributes(int fd, const termios& tio) { return tcsetattr(fd, TCSANOW, &tio); }
int LinuxTtySystem::ModemBits(int fd, int& lines) { return ioctl(fd, TIOCMGET, &lines); }
// TIOCMBIS and TIOCMBIC raise or drop only the given lines and leave the others as they are.
int LinuxTtySystem::SetModemBits(int fd, int lines) { return ioctl(fd, TIOCMBIS, &lines); }
int LinuxTtySystem::ClearModemBits(int fd, int lines) { return ioctl(fd, TIOCMBIC, &lines); }
// TIOCMIWAIT takes the line mask by value and blocks until one of those lines changes.
int LinuxTtySystem::WaitModemChange(int fd, int lines) { return ioctl(fd, TIOCMIWAIT, lines); }
int LinuxTtySystem::InterruptCounts(int fd, serial_icounter_struct& counts) { return ioctl(fd, TIOCGICOUNT, &counts); }
int LinuxTtySystem::OutputQueue(int fd, int& bytes) { return ioctl(fd, TIOCOUTQ, &bytes); }
int LinuxTtySystem::Flush(int fd, int queues) { return tcflush(fd, queues); }
ssize_t LinuxTtySystem::Read(int fd, void* buffer, std::size_t size) { return read(fd, buffer, size); }
ssize_t LinuxTtySystem::Write(int fd, const void* bytes, std::size_t size) { return write(fd, bytes, size); }
int LinuxTtySystem::Poll(pollfd* fds, nfds_t count, int timeoutMs) { return poll(fds, count, timeoutMs); }

std::shared_ptr<TtySystem> RealTtySystem() {
  // One instance per process, created on the first call and shared by every caller.
  static const auto system = std::make_shared<LinuxTtySystem>();
  return system;
}
