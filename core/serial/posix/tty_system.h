#pragma once
// The system calls the POSIX serial device makes on its tty, one method each, so that the device
// can be driven over a stand-in tty in tests (modem lines that change on request, calls that
// fail at a chosen step, an adapter that is pulled out).
//
// Each method is one call and nothing more: it returns what the call returns (-1 on failure,
// with errno set), so the device's error handling is the same whichever tty is under it.
// The device's own eventfds are not ttys and are used directly; poll() is here because it
// waits on the tty together with them.
#include <cstddef>
#include <linux/serial.h>
#include <memory>
#include <poll.h>
#include <sys/types.h>
#include <termios.h>

class TtySystem {
 public:
  virtual ~TtySystem() = default;

  virtual int Open(const char* path, int flags) = 0;                // open()
  virtual int Close(int fd) = 0;                                    // close()
  virtual int IsTty(int fd) = 0;                                    // isatty(): 1 or 0
  virtual int Lock(int fd, int operation) = 0;                      // flock()
  virtual int SetExclusive(int fd) = 0;                             // ioctl(TIOCEXCL)
  virtual int GetAttributes(int fd, termios& tio) = 0;              // tcgetattr()
  virtual int SetAttributes(int fd, const termios& tio) = 0;        // tcsetattr(TCSANOW)
  virtual int ModemBits(int fd, int& lines) = 0;                    // ioctl(TIOCMGET)
  virtual int SetModemBits(int fd, int lines) = 0;                  // ioctl(TIOCMBIS)
  virtual int ClearModemBits(int fd, int lines) = 0;                // ioctl(TIOCMBIC)
  // ioctl(TIOCMIWAIT): blocks until one of `lines` changes; a signal ends it with EINTR.
  virtual int WaitModemChange(int fd, int lines) = 0;
  virtual int InterruptCounts(int fd, serial_icounter_struct& counts) = 0;  // ioctl(TIOCGICOUNT)
  virtual int OutputQueue(int fd, int& bytes) = 0;                  // ioctl(TIOCOUTQ)
  virtual int Flush(int fd, int queues) = 0;                        // tcflush()
  virtual ssize_t Read(int fd, void* buffer, std::size_t size) = 0;         // read()
  virtual ssize_t Write(int fd, const void* bytes, std::size_t size) = 0;  // write()
  virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;  // poll()
};

// The real calls.
class LinuxTtySystem final : public TtySystem {
 public:
  int Open(const char* path, int flags) override;
  int Close(int fd) override;
  int IsTty(int fd) override;
  int Lock(int fd, int operation) override;
  int SetExclusive(int fd) override;
  int GetAttributes(int fd, termios& tio) override;
  int SetAttributes(int fd, const termios& tio) override;
  int ModemBits(int fd, int& lines) override;
  int SetModemBits(int fd, int lines) override;
  int ClearModemBits(int fd, int lines) override;
  int WaitModemChange(int fd, int lines) override;
  int InterruptCounts(int fd, serial_icounter_struct& counts) override;
  int OutputQueue(int fd, int& bytes) override;
  int Flush(int fd, int queues) override;
  ssize_t Read(int fd, void* buffer, std::size_t size) override;
  ssize_t Write(int fd, const void* bytes, std::size_t size) override;
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
};

// The one real system every device uses unless it is given another.
std::shared_ptr<TtySystem> RealTtySystem();
