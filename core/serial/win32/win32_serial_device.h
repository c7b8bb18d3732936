#pragma once
// A Windows serial port: on-board UARTs, USB serial adapters, virtual null-modem ports, opened by
// name in the device namespace ("\\.\COM5", "\\.\CNCA0"), overlapped and for exclusive use.
//
// Line events come from WaitCommEvent, waited for by the port object's thread in
// WaitForEvents() and ended by a cancel signal when the port closes. Windows keeps no change
// counters, but its drivers remember each event until the next wait collects it, so a line that
// changed and changed back between two waits still comes as its event: it is reported, with the
// state the line has now, as the POSIX device reports a change its counters show. A ring is the
// trailing edge of RI: EV_RING is reported when RI reads off after it (serial.sys gives EV_RING
// for the trailing edge only; drivers that give it for both edges have their leading edge
// dropped).
//
// A port without modem lines (Wine on a pseudo-terminal: the line calls fail with
// ERROR_NOT_SUPPORTED) carries data only: DTR and RTS requests succeed and drive nothing, the
// inputs read off, and only received bytes are waited for; the operator is told once (the open's
// notice). A driver that reads the lines but refuses to wait for them (WaitCommEvent fails with
// ERROR_NOT_SUPPORTED) has its wait narrowed to received bytes at the first refusal:
// WatchesLines() then says false, and the lines are read only when asked. A driver that ends
// every wait at once as cancelled while the port still answers (Wine on a pseudo-terminal) has its
// received bytes looked for every kWin32DataPollMs instead (PollsForData()).
//
// A device that has gone (a USB adapter pulled out: calls fail with ERROR_BAD_COMMAND,
// ERROR_ACCESS_DENIED, ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED, or a wait ends with
// ERROR_OPERATION_ABORTED that no close asked for and the port no longer answers) reports itself
// hung up, as a hung-up tty does; so does a pseudo-terminal whose far end closed under Wine
// (ERROR_NOT_READY).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "serial/serial_device.h"
#include "serial/win32/comm_system.h"

// Driver buffers asked for with SetupComm (the driver may keep its own sizes).
inline constexpr std::uint32_t kWin32InQueue = 4096;
inline constexpr std::uint32_t kWin32OutQueue = 4096;

// The events waited for on a port with modem lines, and on one without.
inline constexpr std::uint32_t kWin32LineEventMask = comm_event::kCts | comm_event::kDsr | comm_event::kRlsd |
                                                     comm_event::kRing | comm_event::kRxChar | comm_event::kErr;
inline constexpr std::uint32_t kWin32DataEventMask = comm_event::kRxChar;
// How often received bytes are looked for where the driver cannot wait for them.
inline constexpr std::uint32_t kWin32DataPollMs = 10;

// What the operator is told when `portName` moves data only.
std::string DataOnlyPortNotice(const std::string& portName);

// The DCB fields for `settings`: no flow control of any kind, DTR and RTS left to the program
// (so that setting the state raises neither), line errors not blocking later calls.
CommLineState LineStateFor(const LineSettings& settings, CommLineState driverState);

// Read returns at once with what has arrived; writes are bounded as on the tty device.
CommTimeouts PortTimeouts();

class Win32SerialDevice final : public SerialDevice {
 public:
  // Opens the port named so (serial/win32/com_port_path.h) through `comm` and sets the line up;
  // throws SerialError with the layer's texts and Windows' cause (an empty name, or a port that is
  // not there, is a missing port; one held by another program a busy one).
  static std::unique_ptr<Win32SerialDevice> Open(const std::string& portName, const LineSettings& settings,
                                                 std::shared_ptr<CommSystem> comm);
  ~Win32SerialDevice() override;
  Win32SerialDevice(const Win32SerialDevice&) = delete;
  Win32SerialDevice& operator=(const Win32SerialDevice&) = delete;

  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  void Write(const std::string& bytes) override;
  std::string Read(std::size_t maxBytes) override;
  void Purge() override;
  ModemStatus GetModemStatus() override;
  unsigned WaitForEvents() override;
  void InterruptWait() override;
  bool IsHungUp() const override;
  std::string TakeNotice() override;

  // True while line events are waited for (false: data only).
  bool WatchesLines() const { return eventMask_.load() == kWin32LineEventMask && !pollData_; }
  // True once received bytes are polled for (no wait works).
  bool PollsForData() const { return pollData_; }

 private:
  Win32SerialDevice(std::shared_ptr<CommSystem> comm, CommHandle handle, std::string portName);
  void SetUp(const LineSettings& settings);
  void Escape(CommEscape function);
  std::uint32_t ReadLineBits(const char* failureText);
  unsigned EventsFrom(std::uint32_t commEvents);
  bool FallBackToData();
  unsigned AfterAbortedWait();
  [[noreturn]] void FailCall(const char* text, CommError error);
  void NoteFailure(CommError error);

  const std::shared_ptr<CommSystem> comm_;
  const CommHandle handle_;
  const std::string portName_;
  CommHandle cancel_ = kNoCommHandle;
  bool hasLines_ = false;
  std::atomic<std::uint32_t> eventMask_{kWin32DataEventMask};  // changed by the thread that waits
  std::atomic<bool> pollData_{false};
  std::atomic<bool> interrupted_{false};
  std::atomic<bool> hungUp_{false};
  std::string notice_;
};
