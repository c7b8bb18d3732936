#pragma once
// The serial port object as the emulator uses it: one per process, created closed, line
// settings and name stored while closed and applied at open, line events handed to the UI thread.
#include <cstddef>
#include <functional>
#include <string>

#include "base/errors.h"

// The serial layer's texts, exactly as the operator may see them.
namespace serial_text {
inline constexpr const char* kMissingPort = "Попытка открыть несуществующий COM-порт";
inline constexpr const char* kBusyPort = "Порт занят другой программой";
inline constexpr const char* kSetupComm = "Ошибка функции SetupComm";
inline constexpr const char* kSetCommState = "Ошибка функции SetCommState";
inline constexpr const char* kSetCommTimeouts = "Ошибка функции SetCommTimeouts";
inline constexpr const char* kEscapeCommFunction = "Ошибка функции EscapeCommFunction";
inline constexpr const char* kPurgeComm = "Ошибка функции PurgeComm";
inline constexpr const char* kWrite = "Ошибка записи в порт";
inline constexpr const char* kRead = "Ошибка чтения из порта";
inline constexpr const char* kGetCommModemStatus = "Ошибка функции GetCommModemStatus";
inline constexpr const char* kClearCommError = "Ошибка функции ClearCommError";
inline constexpr const char* kPortWhileOpen = "Нельзя менять свойство, пока порт открыт";
}  // namespace serial_text

// A request failed because the port's device has gone (a USB adapter pulled out, the cable cut):
// nothing reached the line, and the port turns away and reports the loss (portLost) by itself.
// The text is the request's usual one. Distinct from the other failures so that a request the
// loss overtook counts the same as one made after the loss: no box, nothing done.
class DeviceGoneError : public SerialError {
 public:
  using SerialError::SerialError;
};

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct LineSettings {
  int baudRate = 9600;
  int byteSize = 8;
  Parity parity = Parity::None;
  StopBits stopBits = StopBits::One;
};

// Receive buffer held by the layer, and the 80 per cent mark at which RxBufferFull fires.
inline constexpr std::size_t kReceiveBufferSize = 2048;
inline constexpr std::size_t kReceive80PercentMark = 1638;

// The states of the input lines.
struct ModemStatus {
  bool cts = false;
  bool dsr = false;
  bool ring = false;
  bool dcd = false;
};

// The attached handlers; they run on the UI thread in this order within one batch:
// ring, CTS, DSR, DCD, 80 per cent full. An exception from a handler ends the batch.
struct SerialEventHandlers {
  std::function<void()> ring;
  std::function<void(bool)> ctsChanged;
  std::function<void(bool)> dsrChanged;
  std::function<void(bool)> dcdChanged;
  std::function<void()> receiveBufferNearlyFull;
  // The open port's device went away (see serial/device_return.h): the port has released it and
  // is away; once per loss.
  std::function<void()> portLost;
  // The same device is back and open again with the stored line settings (and, like any open,
  // with DTR and RTS raised); once per return.
  std::function<void()> portBack;
  // The watch for the device's return failed or could not start: the port stays away until it is
  // closed. `reason` says why (for the operator).
  std::function<void(const std::string& reason)> returnWatchFailed;
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  virtual void SetLineSettings(const LineSettings& settings) = 0;
  // Throws SerialError(kPortWhileOpen) while open.
  virtual void SetPortName(const std::string& name) = 0;
  virtual std::string PortName() const = 0;
  virtual void SetEventHandlers(SerialEventHandlers handlers) = 0;

  // Throws SerialError with the layer's text (and the system's cause, when the system gave one);
  // on failure the port stays closed and released.
  virtual void Open() = 0;
  virtual bool IsOpen() const = 0;
  // Open, but its device has gone away and the port waits for it to come back. Every request
  // below then fails without touching anything.
  virtual bool IsAway() const { return false; }
  // Throw SerialError(kEscapeCommFunction) when the request fails, always so while closed;
  // DeviceGoneError while away or when the device has just gone.
  virtual void SetDtr(bool on) = 0;
  virtual void SetRts(bool on) = 0;
  // Sends the bytes and waits until they are sent; throws SerialError(kWrite) (DeviceGoneError
  // when the device has gone).
  virtual void Write(const std::string& bytes) = 0;
  // Returns at most `count` bytes already received, without waiting; throws SerialError(kRead).
  virtual std::string ReadText(std::size_t count) = 0;
  // The input lines' states now; throws SerialError(kGetCommModemStatus) (DeviceGoneError when
  // the device has gone).
  virtual ModemStatus ReadInputLines() { throw SerialError(serial_text::kGetCommModemStatus); }
  // DTR off, RTS off, purge, stop watching events, release. A failing step throws and leaves
  // the port open. Nothing when closed. Keeps handling batches already handed to the UI thread.
  virtual void Close() = 0;

  // What the operator should be told once about the port just opened; empty when nothing.
  virtual std::string TakeOpenNotice() { return {}; }
};
