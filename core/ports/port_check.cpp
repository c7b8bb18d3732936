/*
 * Produces the plain-text lines of the port self-check: how opening a port answers, and a timed
 * log of line events while a device is watched. WatchLineEvents runs a timer thread beside the
 * device's blocking wait; the timer interrupts the wait when the duration ends, and the watch
 * tells the timer to stop once the loop is over.
 */
#include "ports/port_check.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "base/errors.h"

namespace {

const char* OnOff(bool on) { return on ? "on" : "off"; }

// Shows milliseconds as tenths of a second after the start: 1234 ms becomes "+1.2 s".
std::string Seconds(std::chrono::milliseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "+%.1f s", static_cast<double>(time.count()) / 1000.0);
  return text;
}

std::string EventNames(unsigned events) {
  std::string names;
  // Joins the raised events with commas, so CTS and DSR together read "CTS, DSR".
  const auto add = [&names](const char* name) { names += names.empty() ? name : std::string(", ") + name; };
  if (events & kEventCts) add("CTS");
  if (events & kEventDsr) add("DSR");
  if (events & kEventDcd) add("DCD");
  if (events & kEventRing) add("RI rang");
  return names;
}

std::string ErrorText(const std::exception& error) {
  // The system's cause is added in brackets only when one can be described; otherwise the error's
  // own text stands alone.
  const std::string cause = DescribeCause(CauseOf(error));
  return cause.empty() ? std::string(error.what()) : std::string(error.what()) + " (" + cause + ")";
}

}  // namespace

std::string DescribeLines(const ModemStatus& lines) {
  return std::string("CTS ") + OnOff(lines.cts) + ", DSR " + OnOff(lines.dsr) + ", RI " + OnOff(lines.ring) +
         ", DCD " + OnOff(lines.dcd);
}

std::string DescribeOpening(const DeviceOpener& open, const std::string& portName) {
  std::unique_ptr<SerialDevice> device;
  try {
    device = open(portName);
  } catch (const std::exception& error) {
    return "does not open: " + ErrorText(error);
  }
  // A device that opens with a notice is reported as data only, and its lines are not read.
  const std::string notice = device->TakeNotice();
  if (!notice.empty()) return "opens, data only: " + notice;
  try {
    return "opens; " + DescribeLines(device->GetModemStatus());
  } catch (const std::exception& error) {
    return "opens; the lines cannot be read: " + ErrorText(error);
  }
}

std::vector<std::string> WatchLineEvents(SerialDevice& device, std::chrono::milliseconds duration,
                                         const std::function<std::chrono::milliseconds()>& elapsed) {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread timer([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // wait_for returns false only when the duration ran out before finished was set; the
    // interrupted wait then returns kEventNone and the loop ends.
    if (!done.wait_for(lock, duration, [&] { return finished; })) device.InterruptWait();
  });
  std::vector<std::string> lines;
  try {
    for (;;) {
      const unsigned events = device.WaitForEvents();
      if (events == kEventNone) break;  // the time is up
      const std::string at = Seconds(elapsed());
      if (events & kEventError) {
        lines.push_back(at + ": the device failed" + (device.IsHungUp() ? " (gone)" : ""));
        break;
      }
      if (events & kEventRxChar) {
        // Reads up to 4096 bytes only to count them; the data itself is dropped.
        const std::size_t count = device.Read(4096).size();
        if (count > 0) lines.push_back(at + ": " + std::to_string(count) + " bytes received");
      }
      const std::string names = EventNames(events);
      if (!names.empty()) lines.push_back(at + ": " + names + "; " + DescribeLines(device.GetModemStatus()));
    }
  } catch (const std::exception& error) {
    lines.push_back(Seconds(elapsed()) + ": " + ErrorText(error));
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
  }
  done.notify_all();
  timer.join();
  return lines;
}
