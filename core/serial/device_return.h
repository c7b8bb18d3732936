#pragma once
// How a port comes back by itself after its device went away.
//
// The port object (ComPort) notices that its device is gone when the device reports kEventError
// and IsHungUp() (a pulled USB adapter: the tty is hung up; a network port: the connection
// dropped). It then, at once and by itself:
//   1. stops its event thread and releases the device (so that the kernel can give a returning
//      USB adapter its old name),
//   2. becomes "away": IsOpen() stays true (the operator did not close it), IsAway() is true,
//      nothing is written to the device and requests fail without touching anything,
//   3. asks its DeviceReturnSource to watch for the same device (by the DeviceIdentity taken
//      right after the open), and tells the program through SerialEventHandlers::portLost.
// When the source says the device may be back, the port opens the name the source gives with the
// stored line settings; if that works it is present again and tells the program through
// SerialEventHandlers::portBack (the program then puts its output lines back, resumes its
// transmission and reads the input lines). If the open fails the port stays away and waits for
// the next word from the source. A close while away ends the watch.
//
// Plugging in another device kind (e.g. a network serial port):
//   - its SerialDevice reports the loss from WaitForEvents() as kEventError with IsHungUp() true
//     (and fails its requests with the layer's texts meanwhile);
//   - write a DeviceReturnSource for it: Identify() gives a DeviceIdentity with its own `kind`
//     and whatever identifies it (`address` for a network port), WatchForReturn() starts
//     whatever tells when it may be back (a back-off timer that tries to reconnect, a monitor of
//     the system's device events) and calls mayBeBack(openName) from any thread, as often as it
//     likes, until the returned watch is destroyed;
//   - add it to the DeviceReturnSources the program gives its port (create_serial_port.cpp).
// Everything else (the release, the messages, the re-open, the lines put back) is shared.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "serial/device_identity.h"

// What a watch reports; both may be called from any thread.
struct ReturnCallbacks {
  // The lost device may be back under `openName`; the port tries to open it.
  std::function<void(const std::string& openName)> mayBeBack;
  // The watch itself failed (say, the system's device monitor broke): no automatic re-open will
  // come. Called at most once.
  std::function<void(const std::string& reason)> watchFailed;
};

// One running watch; destroying it stops the watching and waits until no callback runs.
class DeviceReturnWatch {
 public:
  virtual ~DeviceReturnWatch() = default;
};

class DeviceReturnSource {
 public:
  virtual ~DeviceReturnSource() = default;

  // Right after `portName` was opened (the device is present): which device it reached. Nothing
  // when this source does not handle such a port.
  virtual std::optional<DeviceIdentity> Identify(const std::string& portName) = 0;

  // Starts watching for `lost` to come back. Throws std::runtime_error when the watch cannot be
  // started at all (the port then stays away until the operator picks a port).
  virtual std::unique_ptr<DeviceReturnWatch> WatchForReturn(const DeviceIdentity& lost, ReturnCallbacks callbacks) = 0;
};

// Several sources, one per device kind: the first that identifies a port handles it, and a
// watch goes to the source of the identity's kind.
class DeviceReturnSources final : public DeviceReturnSource {
 public:
  struct Entry {
    std::string kind;
    std::shared_ptr<DeviceReturnSource> source;
  };
  explicit DeviceReturnSources(std::vector<Entry> sources) : sources_(std::move(sources)) {}

  std::optional<DeviceIdentity> Identify(const std::string& portName) override;
  std::unique_ptr<DeviceReturnWatch> WatchForReturn(const DeviceIdentity& lost, ReturnCallbacks callbacks) override;

 private:
  std::vector<Entry> sources_;
};
