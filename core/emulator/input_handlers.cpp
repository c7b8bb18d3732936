// The line-event handlers. They run on the UI thread inside a batch of the serial layer; an
// exception ends the batch and is not shown.
#include "base/cp1251.h"
#include "emulator/emulator.h"

namespace {
// The ring flash: RI's circle stays yellow this long, with the UI thread blocked, before it goes
// black again.
constexpr int kRingFlashMs = 100;
Colour InputColour(bool on) { return on ? kInputOnColour : kOffColour; }
}  // namespace

void Emulator::CtsChanged(bool state) {
  events_->InputChanged(ModemLine::Cts, state);
  platform_.view.SetIndicatorColour(Indicator::Cts, InputColour(state));
}

void Emulator::DcdChanged(bool state) {
  events_->InputChanged(ModemLine::Dcd, state);
  platform_.view.SetIndicatorColour(Indicator::Dcd, InputColour(state));
}

void Emulator::DsrChanged(bool state) {
  // DSR is the beam: on means clear, so the cars picture shows no car and the beam optocoupler is
  // lit. BeamClear keeps this for the rest of the emulator.
  state_.BeamClear = state;
  events_->InputChanged(ModemLine::Dsr, state);
  platform_.view.SetIndicatorColour(Indicator::Dsr, InputColour(state));
  platform_.view.LoadPicture(PictureControl::Cars, state ? picture_file::kCarOff : picture_file::kCarOn);
  platform_.view.LoadPicture(PictureControl::BeamOptocoupler,
                             state ? picture_file::kBeamOptocouplerOn : picture_file::kBeamOptocouplerOff);
}

void Emulator::RingDetected() {
  // The serial layer reports a ring only once, so the journal gets RI on and then off around the
  // flash, always in that order and always as a pair.
  events_->InputChanged(ModemLine::Ri, true);
  platform_.view.SetIndicatorColour(Indicator::Ri, kInputOnColour);
  platform_.view.PaintNowAndWait(kRingFlashMs);
  platform_.view.SetIndicatorColour(Indicator::Ri, kOffColour);
  events_->InputChanged(ModemLine::Ri, false);
}

void Emulator::RxBufferFull() {
  std::string received;
  {
    std::lock_guard<std::recursive_mutex> lock(shared_);
    received = Port().ReadText(kReceiveBufferSize);  // the layer never holds more
  }
  // Every byte read is counted, even those after a NUL. The balloon shows only the text before the
  // first NUL: "AB\0C" counts 4 bytes and shows "AB". With no NUL, find returns npos and substr
  // keeps everything.
  events_->DataReceived(received.size());
  received = received.substr(0, received.find('\0'));
  platform_.tray.ShowBalloon(Cp1251ToUtf8(received), emulator_text::kBalloonTitle);
}
