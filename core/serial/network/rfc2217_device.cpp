#include "serial/network/rfc2217_device.h"

#include <system_error>

#include "serial/network/network_port_name.h"
#include "serial/network/tcp_connection.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kWriteTimeoutBase{1000};    // the layer's total write time-out: base ...
constexpr milliseconds kWriteTimeoutPerByte{100};  // ... plus this per byte
constexpr milliseconds kRequestTimeout{1000};      // one line request onto the wire
constexpr std::size_t kSocketReadSize = 4096;
// Serial data waiting to be read; more than the port object ever takes at once. A server that
// sends faster than the program reads loses the excess, as an overrun UART would.
constexpr std::size_t kReceivedLimit = 2 * kReceiveBufferSize;
constexpr std::uint8_t kAllModemLines = 0xFF;  // states and changes of CTS, DSR, RI and DCD

[[noreturn]] void Fail(const char* text) { throw SerialError(text); }

std::uint8_t ParityCode(Parity parity) {
  switch (parity) {
    case Parity::Odd:
      return com_port::kParityOdd;
    case Parity::Even:
      return com_port::kParityEven;
    case Parity::Mark:
      return com_port::kParityMark;
    case Parity::Space:
      return com_port::kParitySpace;
    case Parity::None:
      break;
  }
  return com_port::kParityNone;
}

std::uint8_t StopSizeCode(StopBits stopBits) {
  switch (stopBits) {
    case StopBits::Two:
      return com_port::kStopSizeTwo;
    case StopBits::OneAndHalf:
      return com_port::kStopSizeOneAndHalf;
    case StopBits::One:
      break;
  }
  return com_port::kStopSizeOne;
}

}  // namespace

std::string PlainDataPortNotice(const std::string& portName) {
  return "Сервер порта " + portName +
         " не управляет линиями (RFC 2217): порт передаёт только данные, DTR, RTS и входы не работают";
}

std::unique_ptr<Rfc2217Device> Rfc2217Device::Open(const std::string& portName, const LineSettings& settings,
                                                   NetworkDeviceOptions options) {
  const auto address = ParseNetworkPortName(portName);
  if (!address) Fail(serial_text::kMissingPort);
  SystemCause cause;
  auto connection = ConnectWithin(*address, options.connectLimit, &cause);
  if (!connection) throw SerialError(serial_text::kMissingPort, cause);
  // From here the device owns the connection and releases it if a step fails.
  std::unique_ptr<Rfc2217Device> device(new Rfc2217Device(std::move(connection), portName, options));
  device->Negotiate(settings);
  return device;
}

Rfc2217Device::Rfc2217Device(std::unique_ptr<TcpConnection> connection, const std::string& portName,
                             NetworkDeviceOptions options)
    : options_(options), portName_(portName), connection_(std::move(connection)) {}

Rfc2217Device::~Rfc2217Device() {
  StopReader();
  if (!hungUp_) {
    // Our last requests (DTR and RTS off, purge) are on their way: end our side and give the
    // server a moment to take them and close, so the close does not turn into a reset that could
    // discard them.
    connection_->FinishSending(options_.closeLimit);
  }
}

void Rfc2217Device::Negotiate(const LineSettings& settings) {
  if (!connection_->PrepareStop()) Fail(serial_text::kSetupComm);
  const std::string start = session_.Start();  // before the reader owns the session
  try {
    reader_ = std::thread(&Rfc2217Device::ReadLoop, this);
  } catch (const std::system_error&) {
    Fail(serial_text::kSetupComm);
  }
  const auto deadline = Clock::now() + options_.negotiationLimit;
  if (!Send(start, deadline)) Fail(serial_text::kMissingPort);
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return comPort_ != ComPortAnswer::kPending || hungUp_; });
    // Silent, or gone while we asked: no serial port there for us.
    if (comPort_ == ComPortAnswer::kPending || hungUp_) Fail(serial_text::kMissingPort);
    if (comPort_ == ComPortAnswer::kRefused) {
      controlsLines_ = false;
      notice_ = PlainDataPortNotice(portName_);
      reportingLines_ = true;
      return;
    }
  }

  const std::string baud = Rfc2217Session::BaudRateValue(static_cast<std::uint32_t>(settings.baudRate));
  const std::string dataSize(1, static_cast<char>(settings.byteSize));
  const std::string parity(1, static_cast<char>(ParityCode(settings.parity)));
  const std::string stopSize(1, static_cast<char>(StopSizeCode(settings.stopBits)));
  std::string requests = Rfc2217Session::Request(com_port::kSetBaudRate, baud) +
                         Rfc2217Session::Request(com_port::kSetDataSize, dataSize) +
                         Rfc2217Session::Request(com_port::kSetParity, parity) +
                         Rfc2217Session::Request(com_port::kSetStopSize, stopSize) +
                         Rfc2217Session::Request(com_port::kSetControl, com_port::kControlNoFlowControl) +
                         Rfc2217Session::Request(com_port::kSetLineStateMask, std::uint8_t{0}) +
                         Rfc2217Session::Request(com_port::kSetModemStateMask, kAllModemLines) +
                         // Opening a local port raises DTR and RTS; so does opening this one.
                         Rfc2217Session::Request(com_port::kSetControl, com_port::kControlDtrOn) +
                         Rfc2217Session::Request(com_port::kSetControl, com_port::kControlRtsOn);
  if (!Send(requests, deadline)) Fail(serial_text::kMissingPort);

  // Every server answers the four line settings (with the values it now uses); waiting for them
  // also lets the modem state it sends with them become the baseline. Answers that do not come
  // within the limit are not waited for any longer.
  const std::uint8_t settingCommands[] = {com_port::kSetBaudRate, com_port::kSetDataSize, com_port::kSetParity,
                                          com_port::kSetStopSize};
  const std::string wanted[] = {baud, dataSize, parity, stopSize};
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_until(lock, deadline, [&] {
    if (hungUp_) return true;
    for (const std::uint8_t command : settingCommands)
      if (!replied_[command]) return false;
    return true;
  });
  if (hungUp_) Fail(serial_text::kMissingPort);
  for (std::size_t i = 0; i < 4; ++i) {
    const ComPortReply& reply = replies_[settingCommands[i]];
    if (replied_[settingCommands[i]] && reply.value.size() == wanted[i].size() && reply.value != wanted[i])
      Fail(serial_text::kSetCommState);
  }
  reportingLines_ = true;
  events_ = kEventNone;
}

void Rfc2217Device::ReadLoop() {
  char buffer[kSocketReadSize];
  for (;;) {
    std::size_t n = 0;
    // Blocks until the server sends or we stop.
    const auto received = connection_->Receive(buffer, sizeof buffer, n);
    if (received == TcpConnection::Received::kStopped) return;
    if (received == TcpConnection::Received::kEnded) {  // the server closed, or the connection broke
      MarkLost();
      return;
    }
    SessionInput in;
    session_.Receive(std::string_view(buffer, n), in);
    if (!in.reply.empty() && !Send(in.reply, Clock::now() + kRequestTimeout)) return;
    Take(in);
  }
}

void Rfc2217Device::Take(SessionInput& in) {
  std::lock_guard<std::mutex> lock(mutex_);
  comPort_ = session_.ComPort();
  const std::size_t room = kReceivedLimit - std::min(kReceivedLimit, received_.size());
  received_.append(in.data, 0, std::min(room, in.data.size()));
  for (ComPortReply& reply : in.replies) {
    replies_[reply.command] = std::move(reply);
    replied_[reply.command] = true;
  }
  for (const std::uint8_t state : in.modemStates) {
    if (reportingLines_) {
      events_ |= modem_.Apply(state);
    } else {
      modem_.SetBaseline(state);
    }
  }
  changed_.notify_all();
}

bool Rfc2217Device::Send(const std::string& bytes, Clock::time_point deadline) {
  std::lock_guard<std::mutex> lock(sendMutex_);
  std::size_t sent = 0;
  while (sent < bytes.size() && !hungUp_) {
    const std::size_t n = connection_->SendSome(std::string_view(bytes).substr(sent), deadline);
    if (n > 0) {
      sent += n;
      continue;
    }
    // Broken, or the server took nothing for the whole time-out: a request may be half on the
    // wire, so the connection is of no further use.
    MarkLost();
  }
  return sent == bytes.size();
}

void Rfc2217Device::MarkLost() {
  hungUp_ = true;
  connection_->Break();  // wakes the reader
  std::lock_guard<std::mutex> lock(mutex_);
  changed_.notify_all();
}

void Rfc2217Device::StopReader() {
  if (!reader_.joinable()) return;
  connection_->StopReceiving();
  reader_.join();
}

void Rfc2217Device::SendControl(std::uint8_t value, const char* failureText) {
  if (hungUp_) Fail(failureText);
  if (!controlsLines_) return;  // a data-only port: nothing to drive
  // The server's answer is not waited for: some never send it (ser2net on a device without
  // modem lines), and the line is as good as set once the request is on its way.
  if (!Send(Rfc2217Session::Request(com_port::kSetControl, value), Clock::now() + kRequestTimeout))
    Fail(failureText);
}

void Rfc2217Device::SetDtr(bool on) {
  SendControl(on ? com_port::kControlDtrOn : com_port::kControlDtrOff, serial_text::kEscapeCommFunction);
}

void Rfc2217Device::SetRts(bool on) {
  SendControl(on ? com_port::kControlRtsOn : com_port::kControlRtsOff, serial_text::kEscapeCommFunction);
}

void Rfc2217Device::Write(const std::string& bytes) {
  if (hungUp_) Fail(serial_text::kWrite);
  const auto deadline = Clock::now() + kWriteTimeoutBase + kWriteTimeoutPerByte * static_cast<int>(bytes.size());
  if (!Send(Rfc2217Session::EscapeData(bytes), deadline)) Fail(serial_text::kWrite);
}

std::string Rfc2217Device::Read(std::size_t maxBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t n = std::min(maxBytes, received_.size());
  std::string bytes = received_.substr(0, n);
  received_.erase(0, n);
  return bytes;
}

void Rfc2217Device::Purge() {
  if (hungUp_) Fail(serial_text::kPurgeComm);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
  }
  if (!controlsLines_) return;
  const std::string request = Rfc2217Session::Request(com_port::kPurgeData, com_port::kPurgeBothBuffers);
  if (!Send(request, Clock::now() + kRequestTimeout)) Fail(serial_text::kPurgeComm);
}

ModemStatus Rfc2217Device::GetModemStatus() {
  if (hungUp_) Fail(serial_text::kGetCommModemStatus);
  std::lock_guard<std::mutex> lock(mutex_);
  return modem_.Status();
}

unsigned Rfc2217Device::WaitForEvents() {
  std::unique_lock<std::mutex> lock(mutex_);
  // No time-out: at idle this thread sleeps until the server sends something.
  changed_.wait(lock, [&] { return events_ != kEventNone || !received_.empty() || hungUp_ || interrupted_; });
  unsigned events = events_;
  events_ = kEventNone;
  if (!received_.empty()) events |= kEventRxChar;
  if (hungUp_) events |= kEventError;
  return events;
}

void Rfc2217Device::InterruptWait() {
  std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = true;  // stays so, as a close expects
  changed_.notify_all();
}

bool Rfc2217Device::IsHungUp() const { return hungUp_; }

std::string Rfc2217Device::TakeNotice() {
  std::string notice;
  notice.swap(notice_);
  return notice;
}
