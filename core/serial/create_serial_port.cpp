#include "serial/create_serial_port.h"

namespace {
// Placeholder until the real serial layer lands: a port that never opens.
class UnavailableSerialPort : public SerialPort {
 public:
  void SetLineSettings(const LineSettings&) override {}
  void SetPortName(const std::string& name) override { name_ = name; }
  std::string PortName() const override { return name_; }
  void SetEventHandlers(SerialEventHandlers) override {}
  void Open() override { throw SerialError(serial_text::kMissingPort); }
  bool IsOpen() const override { return false; }
  void SetDtr(bool) override { throw SerialError(serial_text::kEscapeCommFunction); }
  void SetRts(bool) override { throw SerialError(serial_text::kEscapeCommFunction); }
  void Write(const std::string&) override { throw SerialError(serial_text::kWrite); }
  std::string ReadText(std::size_t) override { throw SerialError(serial_text::kRead); }
  void Close() override {}
 private:
  std::string name_;
};
}  // namespace

std::unique_ptr<SerialPort> CreateSerialPort(UiPoster&) { return std::make_unique<UnavailableSerialPort>(); }
