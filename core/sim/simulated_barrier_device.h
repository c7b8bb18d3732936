#pragma once
// The simulated barrier as a serial device: BarrierSimulation (see barrier_simulation.h for the
// wiring, the drive and the cars) run against a clock, behind the same interface as a real tty.
// Line changes come out of WaitForEvents as event bits and out of GetModemStatus as states, so
// the port object treats it like any other device.
//
// Data: every byte written to TX comes back on RX (a loopback plug), so received data can be
// seen. The line runs at kBaudRate with 10 bits a byte (8N1), as a real port does: Write waits on
// the clock until its bytes have left the wire, queued behind bytes of earlier writes still on
// it, and each byte reaches RX as it leaves. At most kMaxPendingBytes wait to be read; bytes
// beyond that are lost, as in a receiver overrun. kEventRxChar is reported whenever bytes are
// waiting. A cable pulled during a write ends it with the layer's write error.
//
// Each device is a fresh barrier: closed, no car queued, cars from the seed on. Closing the port
// ends that barrier, so a re-open starts with a closed one again.
//
// Thread safety: every call may come from any thread; WaitForEvents is meant for one watching
// thread at a time.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "serial/serial_device.h"
#include "sim/barrier_simulation.h"
#include "sim/simulation_clock.h"

class SimulatedBarrierDevice : public SerialDevice {
 public:
  static constexpr std::size_t kMaxPendingBytes = 4096;
  static constexpr std::int64_t kBaudRate = 9600;
  static constexpr std::int64_t kBitsPerByte = 10;  // start, 8 data, stop

  // The simulation starts at the clock's current time with the barrier closed and, like a tty
  // just opened, DTR and RTS on (whatever params.linesOnAtStart says); that is not a press, and
  // the states the lines have at the start are not reported as changes.
  SimulatedBarrierDevice(const BarrierSimulationParams& params, std::shared_ptr<SimulationClock> clock);
  // A connection to a barrier that has been running without one (its cable was pulled): it is
  // brought up to the clock's time and the open raises DTR and RTS, again without a press.
  SimulatedBarrierDevice(BarrierSimulation barrier, std::shared_ptr<SimulationClock> clock);

  // The cable is pulled out: the barrier loses DTR and RTS (the button is released, the beam
  // sensor unpowered) and this connection is hung up for good, as a pulled USB adapter is:
  // WaitForEvents reports kEventError, every request fails with the layer's text.
  void CutCable();
  bool IsHungUp() const override;

  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  void Write(const std::string& bytes) override;
  std::string Read(std::size_t maxBytes) override;
  void Purge() override;
  ModemStatus GetModemStatus() override;
  unsigned WaitForEvents() override;
  void InterruptWait() override;

  // What WaitForEvents would return now, without waiting (kEventNone when nothing happened).
  unsigned PollEvents();
  // A copy of the simulation as of the clock's current time, for looking at the barrier and cars.
  BarrierSimulation Snapshot();

 private:
  unsigned CollectLocked();
  void MoveBytesOffTheWireLocked();
  std::int64_t NextByteOffTheWireMs() const;

  std::shared_ptr<SimulationClock> clock_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  BarrierSimulation sim_;
  std::string pending_;
  // The wire. Bytes are numbered in the order written: sentCount_ have been written, leftCount_
  // have left the wire (wire_ holds the rest). Byte number wireStartCount_ + i leaves at
  // wireStartMs_ + ceil((i + 1) * 10 bits / baud); the wire restarts when a write finds it idle.
  std::string wire_;
  std::int64_t sentCount_ = 0;
  std::int64_t leftCount_ = 0;
  std::int64_t wireStartCount_ = 0;
  std::int64_t wireStartMs_ = 0;
  bool interrupted_ = false;
  bool hungUp_ = false;
};
