// The real Win32 communications calls behind CommSystem (compiled on Windows only).
#include "serial/win32/comm_system.h"

#include <windows.h>

#include <string>

#include "base/win32/windows_text.h"

namespace {

// The seam's error constants are handed to callers unchanged, so each one must equal the Windows
// code of the same meaning; a mismatch stops the build here instead of mislabelling a SystemCause
// at run time.
static_assert(comm_error::kNotReady == ERROR_NOT_READY && comm_error::kFileNotFound == ERROR_FILE_NOT_FOUND && comm_error::kAccessDenied == ERROR_ACCESS_DENIED &&
                  comm_error::kBadCommand == ERROR_BAD_COMMAND && comm_error::kGenFailure == ERROR_GEN_FAILURE &&
                  comm_error::kSharingViolation == ERROR_SHARING_VIOLATION &&
                  comm_error::kNotSupported == ERROR_NOT_SUPPORTED &&
                  comm_error::kSemTimeout == ERROR_SEM_TIMEOUT &&
                  comm_error::kOperationAborted == ERROR_OPERATION_ABORTED &&
                  comm_error::kDeviceNotConnected == ERROR_DEVICE_NOT_CONNECTED,
              "the seam's error codes are Windows' own");
// WaitCommEvent passes Windows' mask straight into `events`, and the device tests it with the
// comm_event bits, so the two sets must agree bit for bit.
static_assert(comm_event::kRxChar == EV_RXCHAR && comm_event::kCts == EV_CTS && comm_event::kDsr == EV_DSR &&
                  comm_event::kRlsd == EV_RLSD && comm_event::kErr == EV_ERR && comm_event::kRing == EV_RING,
              "the seam's event bits are Windows' own");
static_assert(comm_modem::kCtsOn == MS_CTS_ON && comm_modem::kDsrOn == MS_DSR_ON &&
                  comm_modem::kRingOn == MS_RING_ON && comm_modem::kRlsdOn == MS_RLSD_ON,
              "the seam's modem status bits are Windows' own");
// EscapeCommFunction casts the enum straight to DWORD, which is only right while every enumerator
// equals the Windows function number.
static_assert(static_cast<DWORD>(CommEscape::kSetRts) == SETRTS && static_cast<DWORD>(CommEscape::kClrRts) == CLRRTS &&
                  static_cast<DWORD>(CommEscape::kSetDtr) == SETDTR && static_cast<DWORD>(CommEscape::kClrDtr) == CLRDTR,
              "the seam's escape functions are Windows' own");
static_assert(comm_purge::kTxAbort == PURGE_TXABORT && comm_purge::kRxAbort == PURGE_RXABORT &&
                  comm_purge::kTxClear == PURGE_TXCLEAR && comm_purge::kRxClear == PURGE_RXCLEAR,
              "the seam's purge flags are Windows' own");

// H and C only reinterpret the pointer bits, so a handle made by C and read back by H is the very
// HANDLE Windows gave, and the null kNoCommHandle maps to a null HANDLE.
HANDLE H(CommHandle handle) { return reinterpret_cast<HANDLE>(handle); }
CommHandle C(HANDLE handle) { return reinterpret_cast<CommHandle>(handle); }

// Turns a BOOL-returning call into the seam's convention: kNoError on success, otherwise
// GetLastError read straight after the call, before another call can overwrite it.
CommError Result(BOOL ok) { return ok ? comm_error::kNoError : GetLastError(); }

// One overlapped operation's OVERLAPPED with its own event, released when the operation is over.
class Overlapped {
 public:
  // A manual-reset event that is not raised; if CreateEventW fails, hEvent stays null, Made()
  // reports false and the caller returns GetLastError from that failed creation.
  Overlapped() { overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() {
    if (overlapped_.hEvent) CloseHandle(overlapped_.hEvent);
  }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
  bool Made() const { return overlapped_.hEvent != nullptr; }
  OVERLAPPED* Get() { return &overlapped_; }
  HANDLE Event() const { return overlapped_.hEvent; }

 private:
  // Value-initialised, so every field but the event starts at zero before the OVERLAPPED is handed
  // to an overlapped call.
  OVERLAPPED overlapped_{};
};

// Cancels the operation and waits until it has ended: the OVERLAPPED and the buffers it names
// must outlive it. True when it completed anyway (with `done` set).
bool CancelAndFinish(HANDLE file, Overlapped& io, DWORD& done) {
  // CancelIoEx's result is not checked: if the operation had already ended it fails, and the
  // blocking GetOverlappedResult then reports that completion instead; either way the function
  // returns only once the operation is over, so the OVERLAPPED and buffer may be released
  // afterwards.
  CancelIoEx(file, io.Get());
  return GetOverlappedResult(file, io.Get(), &done, TRUE) != FALSE;
}

class Win32CommSystem final : public CommSystem {
 public:
  // Share mode 0 asks for exclusive use, so a port another program holds fails here with
  // kAccessDenied or kSharingViolation.
  CommError Open(const std::string& path, CommHandle& handle) override {
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    handle = C(file);
    return comm_error::kNoError;
  }
  CommError Close(CommHandle handle) override { return Result(CloseHandle(H(handle))); }
  CommError SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) override {
    return Result(::SetupComm(H(handle), inQueue, outQueue));
  }
  CommError GetCommState(CommHandle handle, CommLineState& state) override {
    DCB dcb{};
    // GetCommState needs DCBlength set to the structure's size before the call.
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(H(handle), &dcb)) return GetLastError();
    state.baudRate = dcb.BaudRate;
    state.byteSize = dcb.ByteSize;
    state.parity = dcb.Parity;
    state.stopBits = dcb.StopBits;
    state.binary = dcb.fBinary;
    state.parityCheck = dcb.fParity;
    state.outxCtsFlow = dcb.fOutxCtsFlow;
    state.outxDsrFlow = dcb.fOutxDsrFlow;
    state.dtrControl = static_cast<std::uint8_t>(dcb.fDtrControl);
    state.rtsControl = static_cast<std::uint8_t>(dcb.fRtsControl);
    state.dsrSensitivity = dcb.fDsrSensitivity;
    state.outX = dcb.fOutX;
    state.inX = dcb.fInX;
    state.abortOnError = dcb.fAbortOnError;
    return comm_error::kNoError;
  }
  CommError SetCommState(CommHandle handle, const CommLineState& state) override {
    // Every field this program does not set stays as the driver has it.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // A failed read returns before SetCommState, so nothing on the port changes on that path.
    if (!::GetCommState(H(handle), &dcb)) return GetLastError();
    dcb.BaudRate = state.baudRate;
    dcb.ByteSize = state.byteSize;
    dcb.Parity = state.parity;
    dcb.StopBits = state.stopBits;
    dcb.fBinary = state.binary;
    dcb.fParity = state.parityCheck;
    dcb.fOutxCtsFlow = state.outxCtsFlow;
    dcb.fOutxDsrFlow = state.outxDsrFlow;
    // The comm_dcb values for DTR and RTS control (0 to 2) fit the two-bit DCB fields.
    dcb.fDtrControl = state.dtrControl;
    dcb.fRtsControl = state.rtsControl;
    dcb.fDsrSensitivity = state.dsrSensitivity;
    dcb.fOutX = state.outX;
    dcb.fInX = state.inX;
    dcb.fAbortOnError = state.abortOnError;
    return Result(::SetCommState(H(handle), &dcb));
  }
  CommError SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) override {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = timeouts.readInterval;
    t.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplier;
    t.ReadTotalTimeoutConstant = timeouts.readTotalConstant;
    t.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplier;
    t.WriteTotalTimeoutConstant = timeouts.writeTotalConstant;
    return Result(::SetCommTimeouts(H(handle), &t));
  }
  CommError SetCommMask(CommHandle handle, std::uint32_t events) override {
    return Result(::SetCommMask(H(handle), events));
  }
  CommError WaitCommEvent(CommHandle handle, CommHandle cancel, std::uint32_t& events) override {
    Overlapped io;
    if (!io.Made()) return GetLastError();
    DWORD mask = 0;  // written when the wait completes: lives until then
    // A wait that completes at once has already written `mask`; otherwise ERROR_IO_PENDING means
    // it runs on and is waited for below with no time limit.
    if (::WaitCommEvent(H(handle), &mask, io.Get())) {
      events = mask;
      return comm_error::kNoError;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) return error;
    const HANDLE both[2] = {io.Event(), H(cancel)};
    // With bWaitAll FALSE the lowest signalled index wins, so if the event and the cancel signal
    // are both raised the completed wait (index 0) is the one reported.
    const DWORD woke = WaitForMultipleObjects(2, both, FALSE, INFINITE);
    DWORD done = 0;
    if (woke != WAIT_OBJECT_0) {  // the cancel signal (or a failed wait): end the operation first
      // Taken before CancelAndFinish, whose calls may overwrite the last error: the cancel signal
      // gives ERROR_OPERATION_ABORTED, a failed wait its own error.
      const DWORD waitError = woke == WAIT_OBJECT_0 + 1 ? ERROR_OPERATION_ABORTED : GetLastError();
      // The wait may have completed before the cancellation took hold; then its events are still
      // reported as success.
      if (CancelAndFinish(H(handle), io, done)) {
        events = mask;
        return comm_error::kNoError;
      }
      return waitError;
    }
    // The event is already raised, so the operation has ended and this non-blocking call only
    // collects its status.
    if (!GetOverlappedResult(H(handle), io.Get(), &done, FALSE)) return GetLastError();
    events = mask;
    return comm_error::kNoError;
  }
  CommError GetCommModemStatus(CommHandle handle, std::uint32_t& lines) override {
    DWORD status = 0;
    if (!::GetCommModemStatus(H(handle), &status)) return GetLastError();
    lines = status;
    return comm_error::kNoError;
  }
  CommError EscapeCommFunction(CommHandle handle, CommEscape function) override {
    return Result(::EscapeCommFunction(H(handle), static_cast<DWORD>(function)));
  }
  CommError ReadFile(CommHandle handle, char* buffer, std::size_t size, std::size_t& got) override {
    Overlapped io;
    if (!io.Made()) return GetLastError();
    DWORD done = 0;
    // Sizes above MAXDWORD ask only MAXDWORD bytes, and `got` tells how many came; a size of 5
    // asks exactly 5.
    const DWORD ask = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (!::ReadFile(H(handle), buffer, ask, &done, io.Get())) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) return error;
      // The time-outs make it complete at once with what has arrived.
      if (!GetOverlappedResult(H(handle), io.Get(), &done, TRUE)) return GetLastError();
    } else if (!GetOverlappedResult(H(handle), io.Get(), &done, FALSE)) {
      return GetLastError();
    }
    got = done;
    return comm_error::kNoError;
  }
  CommError WriteFile(CommHandle handle, const char* bytes, std::size_t size, std::uint32_t limitMs,
                      std::size_t& written) override {
    Overlapped io;
    if (!io.Made()) return GetLastError();
    DWORD done = 0;
    const DWORD ask = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    // Reset first, so every failure path that returns before the operation ends reports nothing
    // written.
    written = 0;
    if (!::WriteFile(H(handle), bytes, ask, &done, io.Get())) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) return error;
      // For example, with limitMs 1000 and the write still pending after a second, it is cancelled
      // and waited out: done counts what went out, and the result is kNoError only if the write
      // finished anyway, else kSemTimeout.
      if (WaitForSingleObject(io.Event(), limitMs) != WAIT_OBJECT_0) {
        const bool completed = CancelAndFinish(H(handle), io, done);
        written = done;
        return completed ? comm_error::kNoError : comm_error::kSemTimeout;
      }
    }
    // Reached after an immediate completion or once the operation's event was raised; both times
    // the final byte count is read from the OVERLAPPED.
    if (!GetOverlappedResult(H(handle), io.Get(), &done, FALSE)) return GetLastError();
    written = done;
    return comm_error::kNoError;
  }
  CommError ClearCommError(CommHandle handle, std::uint32_t& errors, std::uint32_t& inQueue) override {
    DWORD flags = 0;
    COMSTAT status{};
    if (!::ClearCommError(H(handle), &flags, &status)) return GetLastError();
    errors = flags;
    // cbInQue is the count of received bytes the driver holds that no read has taken yet.
    inQueue = status.cbInQue;
    return comm_error::kNoError;
  }
  CommError PurgeComm(CommHandle handle, std::uint32_t flags) override {
    return Result(::PurgeComm(H(handle), flags));
  }
  CommError CreateSignal(CommHandle& signal) override {
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset, not raised
    if (!event) return GetLastError();
    signal = C(event);
    return comm_error::kNoError;
  }
  // Manual reset: once raised it stays raised, so every later WaitForSignal and cancellable
  // WaitCommEvent on it ends at once.
  void RaiseSignal(CommHandle signal) override { SetEvent(H(signal)); }
  bool WaitForSignal(CommHandle signal, std::uint32_t limitMs) override {
    // A time-out and a failed wait both give false; only a raised signal gives true.
    return WaitForSingleObject(H(signal), limitMs) == WAIT_OBJECT_0;
  }
  void CloseSignal(CommHandle signal) override { CloseHandle(H(signal)); }

  std::string ErrorText(CommError error) override { return WindowsErrorText(error); }
};

}  // namespace

std::shared_ptr<CommSystem> RealCommSystem() {
  // A function-local static is created once, with thread-safe initialisation, so every caller
  // shares one Win32CommSystem, which keeps no state of its own.
  static const std::shared_ptr<CommSystem> system = std::make_shared<Win32CommSystem>();
  return system;
}
