#include "serial/posix/termios_line_settings.h"

#include <termios.h>

namespace {

bool SpeedFor(int baudRate, speed_t& speed) {
  static constexpr struct {
    int baud;
    speed_t speed;
  } kSpeeds[] = {{110, B110},       {300, B300},       {600, B600},       {1200, B1200},
                 {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
                 {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
                 {460800, B460800}, {921600, B921600}};
  for (const auto& entry : kSpeeds)
    if (entry.baud == baudRate) {
      speed = entry.speed;
      return true;
    }
  return false;
}

bool CharacterSizeFor(int byteSize, tcflag_t& size) {
  switch (byteSize) {
    case 5: size = CS5; return true;
    case 6: size = CS6; return true;
    case 7: size = CS7; return true;
    case 8: size = CS8; return true;
    default: return false;
  }
}

tcflag_t ParityFlags(Parity parity) {
  switch (parity) {
    case Parity::None: return 0;
    case Parity::Odd: return PARENB | PARODD;
    case Parity::Even: return PARENB;
    case Parity::Mark: return PARENB | CMSPAR | PARODD;
    case Parity::Space: return PARENB | CMSPAR;
  }
  return 0;
}

// The UART sends one and a half stop bits when asked for two with five data bits.
tcflag_t StopBitFlags(StopBits stopBits) { return stopBits == StopBits::One ? 0 : CSTOPB; }

constexpr tcflag_t kFramingFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL | CREAD;

}  // namespace

bool ApplyLineSettings(TtySystem& tty, int fd, const LineSettings& settings) {
  speed_t speed = B9600;
  tcflag_t characterSize = CS8;
  if (!SpeedFor(settings.baudRate, speed) || !CharacterSizeFor(settings.byteSize, characterSize)) return false;
  termios tio{};
  if (tty.GetAttributes(fd, tio) < 0) return false;
  cfmakeraw(&tio);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cflag &= ~kFramingFlags;
  // HUPCL: releasing the port drops DTR and RTS even when it is not closed first.
  tio.c_cflag |= characterSize | ParityFlags(settings.parity) | StopBitFlags(settings.stopBits) | CLOCAL | CREAD | HUPCL;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, speed) < 0 || cfsetospeed(&tio, speed) < 0) return false;
  if (tty.SetAttributes(fd, tio) < 0) return false;
  // tcsetattr succeeds when any part was taken: check that all of it was.
  termios applied{};
  return tty.GetAttributes(fd, applied) == 0 && (applied.c_cflag & kFramingFlags) == (tio.c_cflag & kFramingFlags) &&
         cfgetospeed(&applied) == speed;
}
