#pragma once
// What the core asks of the schematic window. The shell implements it with Qt widgets; the
// tests with a recording fake. Every call except SetTxHint comes from the UI thread.
#include <cstdint>
#include <string>

enum class Indicator { Dcd, Rx, Tx, Dtr, Gnd, Dsr, Rts, Cts, Ri };

enum class PictureControl { Barrier, Cars, BeamOptocoupler, RemoteOptocoupler, RemoteControl };

struct Colour {
  std::uint8_t red, green, blue;
  bool operator==(const Colour& o) const { return red == o.red && green == o.green && blue == o.blue; }
  bool operator!=(const Colour& o) const { return !(*this == o); }
};

constexpr Colour kOutputOnColour{0, 255, 0};   // lime
constexpr Colour kInputOnColour{255, 255, 0};  // yellow
constexpr Colour kOffColour{0, 0, 0};          // black

class EmulatorView {
 public:
  virtual ~EmulatorView() = default;

  // Changes only the fill of an indicator circle; the area is repainted at the next paint.
  virtual void SetIndicatorColour(Indicator indicator, Colour colour) = 0;

  // Loads "pic/<name>.bmp" relative to the current directory into a picture control.
  // Throws FileError (full path and the system's reason) and keeps the previous picture when the
  // file cannot be loaded.
  virtual void LoadPicture(PictureControl control, const std::string& relativePath) = 0;

  // The hint of the TX circle and of its pin label. Called from the transmission thread: the
  // implementation hands it to the UI thread and returns without waiting.
  virtual void SetTxHint(const std::string& hint) = 0;

  // Paints what is pending at once, then blocks the UI thread for the given time (the ring flash).
  virtual void PaintNowAndWait(int milliseconds) = 0;

  // True once the system has asked the program to end (a termination signal). Start-up stops
  // after the step it is in: a program that is ending reads no settings and opens no port (an
  // open raises DTR and RTS for a moment, which can press the barrier's button).
  virtual bool EndRequested() const = 0;

  // The port's device went away (true) or the port is no longer away (false): the window says so
  // where the operator looks for the port (the connector's hint). Nothing by default.
  virtual void ShowPortAway(const std::string& /*portName*/, bool /*away*/) {}
};
