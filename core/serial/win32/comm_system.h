#pragma once
// The Win32 communications calls the Windows serial device makes, in this program's own types,
// so that the device's logic builds and is tested everywhere over a stand-in port (lines that
// change on request, calls that fail at a chosen step, an adapter that is pulled out), and runs on
// Windows over the real calls (win32_comm_system.cpp, the only file that includes <windows.h>).
//
// Each method is one call of the system (the overlapped ones: the call and the wait for its
// result) and returns the system's error code for it, kNoError on success. The codes and the bit
// values below are Windows' own, so that the real side passes them through unchanged and a
// SystemCause of kind Windows carries the very code Windows gave.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// An open port or a signal (a Windows HANDLE); only the CommSystem that gave it knows what it is.
struct CommObject;
using CommHandle = CommObject*;
inline constexpr CommHandle kNoCommHandle = nullptr;

using CommError = std::uint32_t;  // GetLastError()
namespace comm_error {
inline constexpr CommError kNoError = 0;
inline constexpr CommError kFileNotFound = 2;        // no such port
inline constexpr CommError kPathNotFound = 3;
inline constexpr CommError kAccessDenied = 5;        // held by another program; after open: gone
inline constexpr CommError kNotReady = 21;           // Wine: the far end of a pseudo-terminal closed
inline constexpr CommError kBadCommand = 22;         // the device no longer knows the request
inline constexpr CommError kGenFailure = 31;         // a device that stopped responding
inline constexpr CommError kSharingViolation = 32;
inline constexpr CommError kNotSupported = 50;       // e.g. modem lines of a pseudo-terminal (Wine)
inline constexpr CommError kInvalidParameter = 87;
inline constexpr CommError kSemTimeout = 121;        // our own time limit of a write ran out
inline constexpr CommError kOperationAborted = 995;  // a cancelled wait, or the device went
inline constexpr CommError kDeviceNotConnected = 1167;
}  // namespace comm_error

// The fields of the DCB the device sets; the real side keeps every other field as the driver has
// it (it reads the DCB, changes these, writes it back).
struct CommLineState {
  std::uint32_t baudRate = 0;
  std::uint8_t byteSize = 8;
  std::uint8_t parity = 0;    // kNoParity...
  std::uint8_t stopBits = 0;  // kOneStopBit...
  bool binary = true;
  bool parityCheck = false;   // fParity
  bool outxCtsFlow = false;
  bool outxDsrFlow = false;
  std::uint8_t dtrControl = 0;  // kDtrControlDisable...
  std::uint8_t rtsControl = 0;
  bool dsrSensitivity = false;
  bool outX = false;          // XON/XOFF
  bool inX = false;
  bool abortOnError = false;  // true: every call fails after a line error until ClearCommError
};
namespace comm_dcb {
inline constexpr std::uint8_t kNoParity = 0, kOddParity = 1, kEvenParity = 2, kMarkParity = 3, kSpaceParity = 4;
inline constexpr std::uint8_t kOneStopBit = 0, kOne5StopBits = 1, kTwoStopBits = 2;
inline constexpr std::uint8_t kDtrControlDisable = 0, kDtrControlEnable = 1, kDtrControlHandshake = 2;
inline constexpr std::uint8_t kRtsControlDisable = 0, kRtsControlEnable = 1, kRtsControlHandshake = 2;
}  // namespace comm_dcb

// COMMTIMEOUTS, in milliseconds.
struct CommTimeouts {
  std::uint32_t readInterval = 0;
  std::uint32_t readTotalMultiplier = 0;
  std::uint32_t readTotalConstant = 0;
  std::uint32_t writeTotalMultiplier = 0;
  std::uint32_t writeTotalConstant = 0;
};
inline constexpr std::uint32_t kCommMaxTimeout = 0xFFFFFFFFu;  // MAXDWORD

// SetCommMask / WaitCommEvent bits (EV_...).
namespace comm_event {
inline constexpr std::uint32_t kRxChar = 0x0001, kCts = 0x0008, kDsr = 0x0010, kRlsd = 0x0020, kErr = 0x0080,
                               kRing = 0x0100;
}
// GetCommModemStatus bits (MS_..._ON).
namespace comm_modem {
inline constexpr std::uint32_t kCtsOn = 0x0010, kDsrOn = 0x0020, kRingOn = 0x0040, kRlsdOn = 0x0080;
}
// EscapeCommFunction functions.
enum class CommEscape : std::uint32_t { kSetRts = 3, kClrRts = 4, kSetDtr = 5, kClrDtr = 6 };
// PurgeComm flags.
namespace comm_purge {
inline constexpr std::uint32_t kTxAbort = 0x1, kRxAbort = 0x2, kTxClear = 0x4, kRxClear = 0x8;
}

class CommSystem {
 public:
  virtual ~CommSystem() = default;

  // CreateFile(path, read and write, not shared, OPEN_EXISTING, FILE_FLAG_OVERLAPPED).
  virtual CommError Open(const std::string& path, CommHandle& handle) = 0;
  virtual CommError Close(CommHandle handle) = 0;  // CloseHandle
  virtual CommError SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) = 0;
  virtual CommError GetCommState(CommHandle handle, CommLineState& state) = 0;
  virtual CommError SetCommState(CommHandle handle, const CommLineState& state) = 0;
  virtual CommError SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) = 0;
  virtual CommError SetCommMask(CommHandle handle, std::uint32_t events) = 0;
  // An overlapped WaitCommEvent: returns when events of the mask come (their bits in `events`;
  // none when the mask was changed meanwhile or the device went) or when `cancel` is raised, in
  // which case the wait is cancelled (CancelIoEx) and, once it has ended, kOperationAborted given.
  virtual CommError WaitCommEvent(CommHandle handle, CommHandle cancel, std::uint32_t& events) = 0;
  virtual CommError GetCommModemStatus(CommHandle handle, std::uint32_t& lines) = 0;
  virtual CommError EscapeCommFunction(CommHandle handle, CommEscape function) = 0;
  // An overlapped ReadFile of what has arrived (the time-outs make it return at once).
  virtual CommError ReadFile(CommHandle handle, char* buffer, std::size_t size, std::size_t& got) = 0;
  // An overlapped WriteFile, waited for at most `limitMs`; then cancelled (CancelIoEx) and
  // kSemTimeout given, with `written` what went out.
  virtual CommError WriteFile(CommHandle handle, const char* bytes, std::size_t size, std::uint32_t limitMs,
                              std::size_t& written) = 0;
  // ClearCommError: the line errors seen (CE_...) are cleared; `inQueue` is what waits to be read.
  virtual CommError ClearCommError(CommHandle handle, std::uint32_t& errors, std::uint32_t& inQueue) = 0;
  virtual CommError PurgeComm(CommHandle handle, std::uint32_t flags) = 0;

  // A manual-reset event that ends a WaitCommEvent (CreateEvent, SetEvent, CloseHandle).
  virtual CommError CreateSignal(CommHandle& signal) = 0;
  virtual void RaiseSignal(CommHandle signal) = 0;
  // WaitForSingleObject on the signal for at most `limitMs`: true when it is raised.
  virtual bool WaitForSignal(CommHandle signal, std::uint32_t limitMs) = 0;
  virtual void CloseSignal(CommHandle signal) = 0;

  // The system's words for an error code (FormatMessage), without a line end.
  virtual std::string ErrorText(CommError error) = 0;
};

// The real calls; Windows only.
std::shared_ptr<CommSystem> RealCommSystem();
