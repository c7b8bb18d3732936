#include "serial/win32/win32_serial_device.h"

#include <algorithm>
#include <utility>

#include "serial/win32/com_port_path.h"

namespace {

using namespace comm_error;

const char* OpenFailureText(CommError error) {
  switch (error) {
    case kAccessDenied:  // another program holds it (ports are opened for exclusive use)
    case kSharingViolation:
      return serial_text::kBusyPort;
    default:  // kFileNotFound, kPathNotFound, ...: no usable port of that name
      return serial_text::kMissingPort;
  }
}

// After the open, these mean that the device has gone (a USB adapter pulled out). A cancelled
// wait means so only when no close asked for it; the waiter tells that apart.
bool MeansDeviceGone(CommError error) {
  return error == kNotReady || error == kBadCommand || error == kAccessDenied || error == kGenFailure || error == kDeviceNotConnected ||
         error == kOperationAborted;
}

SystemCause WindowsCause(CommSystem& comm, CommError error) {
  return SystemCause{SystemCause::Kind::Windows, static_cast<std::int64_t>(error), comm.ErrorText(error)};
}

std::uint8_t ParityField(Parity parity) {
  switch (parity) {
    case Parity::Odd:
      return comm_dcb::kOddParity;
    case Parity::Even:
      return comm_dcb::kEvenParity;
    case Parity::Mark:
      return comm_dcb::kMarkParity;
    case Parity::Space:
      return comm_dcb::kSpaceParity;
    case Parity::None:
      break;
  }
  return comm_dcb::kNoParity;
}

std::uint8_t StopBitsField(StopBits stopBits) {
  switch (stopBits) {
    case StopBits::OneAndHalf:
      return comm_dcb::kOne5StopBits;
    case StopBits::Two:
      return comm_dcb::kTwoStopBits;
    case StopBits::One:
      break;
  }
  return comm_dcb::kOneStopBit;
}

std::uint32_t WriteLimitMs(std::size_t bytes) {
  const auto limit = kWriteLimitBase + kWriteLimitPerByte * static_cast<long long>(std::min<std::size_t>(bytes, 1u << 24));
  return static_cast<std::uint32_t>(limit.count());
}

}  // namespace

std::string DataOnlyPortNotice(const std::string& portName) {
  return "Порт " + portName + " не управляет линиями: порт передаёт только данные, DTR, RTS и входы не работают";
}

CommLineState LineStateFor(const LineSettings& settings, CommLineState driverState) {
  CommLineState state = driverState;
  state.baudRate = static_cast<std::uint32_t>(std::max(settings.baudRate, 0));
  state.byteSize = static_cast<std::uint8_t>(settings.byteSize);
  state.parity = ParityField(settings.parity);
  state.stopBits = StopBitsField(settings.stopBits);
  state.binary = true;  // Windows supports no other mode
  state.parityCheck = settings.parity != Parity::None;
  state.outxCtsFlow = false;
  state.outxDsrFlow = false;
  state.dsrSensitivity = false;
  state.outX = false;
  state.inX = false;
  // Disabled, not enabled: the lines stay as they are until the program drives them.
  state.dtrControl = comm_dcb::kDtrControlDisable;
  state.rtsControl = comm_dcb::kRtsControlDisable;
  state.abortOnError = false;
  return state;
}

CommTimeouts PortTimeouts() {
  CommTimeouts timeouts;
  // MAXDWORD, 0, 0: a read returns at once with what has arrived, even nothing.
  timeouts.readInterval = kCommMaxTimeout;
  timeouts.readTotalMultiplier = 0;
  timeouts.readTotalConstant = 0;
  // The driver's own bound on a write, the same as the device's (WriteFile below).
  timeouts.writeTotalMultiplier = static_cast<std::uint32_t>(kWriteLimitPerByte.count());
  timeouts.writeTotalConstant = static_cast<std::uint32_t>(kWriteLimitBase.count());
  return timeouts;
}

std::unique_ptr<Win32SerialDevice> Win32SerialDevice::Open(const std::string& portName, const LineSettings& settings,
                                                           std::shared_ptr<CommSystem> comm) {
  const std::optional<std::string> path = ComPortPath(portName);
  if (!path) throw SerialError(serial_text::kMissingPort);
  CommHandle handle = kNoCommHandle;
  if (const CommError error = comm->Open(*path, handle))
    throw SerialError(OpenFailureText(error), WindowsCause(*comm, error));
  // From here the device object owns the handle and releases it if a step fails.
  std::unique_ptr<Win32SerialDevice> device(new Win32SerialDevice(std::move(comm), handle, portName));
  device->SetUp(settings);
  return device;
}

Win32SerialDevice::Win32SerialDevice(std::shared_ptr<CommSystem> comm, CommHandle handle, std::string portName)
    : comm_(std::move(comm)), handle_(handle), portName_(std::move(portName)) {}

Win32SerialDevice::~Win32SerialDevice() {
  // The waiting thread has ended (the port object joins it first). Closing drops DTR and RTS.
  comm_->Close(handle_);
  if (cancel_ != kNoCommHandle) comm_->CloseSignal(cancel_);
}

void Win32SerialDevice::FailCall(const char* text, CommError error) {
  NoteFailure(error);
  throw SerialError(text, WindowsCause(*comm_, error));
}

void Win32SerialDevice::NoteFailure(CommError error) {
  if (MeansDeviceGone(error)) hungUp_ = true;
}

bool Win32SerialDevice::IsHungUp() const { return hungUp_; }

void Win32SerialDevice::SetUp(const LineSettings& settings) {
  if (const CommError error = comm_->SetupComm(handle_, kWin32InQueue, kWin32OutQueue))
    FailCall(serial_text::kSetupComm, error);
  CommLineState state;
  if (const CommError error = comm_->GetCommState(handle_, state)) FailCall(serial_text::kSetCommState, error);
  if (const CommError error = comm_->SetCommState(handle_, LineStateFor(settings, state)))
    FailCall(serial_text::kSetCommState, error);
  if (const CommError error = comm_->SetCommTimeouts(handle_, PortTimeouts()))
    FailCall(serial_text::kSetCommTimeouts, error);

  std::uint32_t lines = 0;
  const CommError statusError = comm_->GetCommModemStatus(handle_, lines);
  if (statusError == kNoError) {
    hasLines_ = true;
  } else if (statusError != kNotSupported) {
    FailCall(serial_text::kGetCommModemStatus, statusError);
  }
  // Both outputs on, as every open leaves them (the tty device's open does the same).
  if (hasLines_) {
    Escape(CommEscape::kSetDtr);
    Escape(CommEscape::kSetRts);
  }

  std::uint32_t mask = hasLines_ ? kWin32LineEventMask : kWin32DataEventMask;
  CommError maskError = comm_->SetCommMask(handle_, mask);
  if (maskError == kNotSupported && mask != kWin32DataEventMask) {
    mask = kWin32DataEventMask;
    maskError = comm_->SetCommMask(handle_, mask);
  }
  if (maskError != kNoError) FailCall(serial_text::kSetupComm, maskError);
  eventMask_ = mask;
  if (mask == kWin32DataEventMask) notice_ = DataOnlyPortNotice(portName_);

  if (const CommError error = comm_->CreateSignal(cancel_)) FailCall(serial_text::kSetupComm, error);
  // Line errors from before the open are no concern of this one.
  std::uint32_t errors = 0;
  std::uint32_t inQueue = 0;
  if (const CommError error = comm_->ClearCommError(handle_, errors, inQueue))
    FailCall(serial_text::kClearCommError, error);
}

std::string Win32SerialDevice::TakeNotice() {
  std::string notice;
  notice.swap(notice_);
  return notice;
}

void Win32SerialDevice::Escape(CommEscape function) {
  if (const CommError error = comm_->EscapeCommFunction(handle_, function))
    FailCall(serial_text::kEscapeCommFunction, error);
}

void Win32SerialDevice::SetDtr(bool on) {
  if (hasLines_) Escape(on ? CommEscape::kSetDtr : CommEscape::kClrDtr);
}

void Win32SerialDevice::SetRts(bool on) {
  if (hasLines_) Escape(on ? CommEscape::kSetRts : CommEscape::kClrRts);
}

void Win32SerialDevice::Write(const std::string& bytes) {
  if (bytes.empty()) return;
  std::size_t written = 0;
  const CommError error = comm_->WriteFile(handle_, bytes.data(), bytes.size(), WriteLimitMs(bytes.size()), written);
  if (error == kSemTimeout) throw SerialError(serial_text::kWrite);  // our own limit, as on the tty
  if (error != kNoError) FailCall(serial_text::kWrite, error);
  if (written < bytes.size()) throw SerialError(serial_text::kWrite);  // the driver's time-out
}

std::string Win32SerialDevice::Read(std::size_t maxBytes) {
  // Only what has arrived is asked for: not every driver returns at once from a read of nothing
  // whatever the time-outs say (Wine's waits for a byte).
  std::uint32_t errors = 0;
  std::uint32_t inQueue = 0;
  if (const CommError error = comm_->ClearCommError(handle_, errors, inQueue)) FailCall(serial_text::kRead, error);
  std::string bytes(std::min<std::size_t>(maxBytes, inQueue), '\0');
  std::size_t got = 0;
  if (!bytes.empty()) {
    if (const CommError error = comm_->ReadFile(handle_, bytes.data(), bytes.size(), got))
      FailCall(serial_text::kRead, error);
  }
  bytes.resize(got);
  return bytes;
}

void Win32SerialDevice::Purge() {
  const std::uint32_t all = comm_purge::kTxAbort | comm_purge::kRxAbort | comm_purge::kTxClear | comm_purge::kRxClear;
  if (const CommError error = comm_->PurgeComm(handle_, all)) FailCall(serial_text::kPurgeComm, error);
}

std::uint32_t Win32SerialDevice::ReadLineBits(const char* failureText) {
  std::uint32_t lines = 0;
  if (const CommError error = comm_->GetCommModemStatus(handle_, lines)) FailCall(failureText, error);
  return lines;
}

ModemStatus Win32SerialDevice::GetModemStatus() {
  ModemStatus status;
  if (!hasLines_) return status;  // no lines: all read off
  const std::uint32_t lines = ReadLineBits(serial_text::kGetCommModemStatus);
  status.cts = (lines & comm_modem::kCtsOn) != 0;
  status.dsr = (lines & comm_modem::kDsrOn) != 0;
  status.ring = (lines & comm_modem::kRingOn) != 0;
  status.dcd = (lines & comm_modem::kRlsdOn) != 0;
  return status;
}

void Win32SerialDevice::InterruptWait() {
  interrupted_ = true;
  comm_->RaiseSignal(cancel_);  // manual reset: every later wait ends at once too
}

unsigned Win32SerialDevice::EventsFrom(std::uint32_t commEvents) {
  unsigned events = kEventNone;
  if (commEvents & comm_event::kRxChar) events |= kEventRxChar;
  if (commEvents & comm_event::kCts) events |= kEventCts;
  if (commEvents & comm_event::kDsr) events |= kEventDsr;
  if (commEvents & comm_event::kRlsd) events |= kEventDcd;
  if (commEvents & comm_event::kRing) {
    // The trailing edge only: RI reads off after it.
    std::uint32_t lines = 0;
    const CommError error = comm_->GetCommModemStatus(handle_, lines);
    if (error != kNoError) {
      NoteFailure(error);
      if (hungUp_) return events | kEventError;
      events |= kEventRing;  // cannot tell the edge: a ring is more likely than not
    } else if (!(lines & comm_modem::kRingOn)) {
      events |= kEventRing;
    }
  }
  // EV_ERR: a framing, parity or overrun error on the line; the next ClearCommError clears it.
  return events;
}

bool Win32SerialDevice::FallBackToData() {
  const CommError error = comm_->SetCommMask(handle_, kWin32DataEventMask);
  if (error != kNoError) {
    NoteFailure(error);
    return false;
  }
  eventMask_ = kWin32DataEventMask;
  return true;
}

unsigned Win32SerialDevice::AfterAbortedWait() {
  // Not by our close: either the device went, or the driver ends every wait at once (Wine on a
  // pseudo-terminal). A port that still answers is the second: its bytes are polled for.
  std::uint32_t errors = 0;
  std::uint32_t inQueue = 0;
  const CommError error = comm_->ClearCommError(handle_, errors, inQueue);
  if (error == kNoError) {
    pollData_ = true;
    return inQueue > 0 ? kEventRxChar : kEventNone;
  }
  hungUp_ = true;
  return kEventError;
}

unsigned Win32SerialDevice::WaitForEvents() {
  for (;;) {
    if (interrupted_) return kEventNone;
    // Bytes a read left behind bring no new EV_RXCHAR: report them without waiting.
    std::uint32_t errors = 0;
    std::uint32_t inQueue = 0;
    if (const CommError error = comm_->ClearCommError(handle_, errors, inQueue)) {
      NoteFailure(error);
      if (hungUp_) return kEventError;
    } else if (inQueue > 0) {
      return kEventRxChar;
    }

    if (pollData_) {
      if (comm_->WaitForSignal(cancel_, kWin32DataPollMs)) return kEventNone;
      continue;
    }

    std::uint32_t commEvents = 0;
    const CommError error = comm_->WaitCommEvent(handle_, cancel_, commEvents);
    if (error == kNoError) {
      // Events that come as a close interrupts are still reported (the close handles them).
      // None: the mask was changed or the device went; the next ClearCommError tells which.
      const unsigned events = EventsFrom(commEvents);
      if (events != kEventNone) return events;
      continue;
    }
    if (interrupted_) return kEventNone;  // our close cancelled the wait
    // A driver that waits for received bytes but not for the lines (Wine on a pseudo-terminal).
    if (error == kNotSupported && eventMask_.load() != kWin32DataEventMask) {
      if (FallBackToData()) continue;
      return kEventError;
    }
    if (error == kOperationAborted) {
      const unsigned events = AfterAbortedWait();
      if (events != kEventNone) return events;
      continue;
    }
    NoteFailure(error);
    return kEventError;
  }
}
