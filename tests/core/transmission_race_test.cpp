// The transmission tick runs on the timer service's own thread. Every UI action that stops it
// must wait for a running tick before it touches what the tick uses (the port, the settings).
#include <atomic>
#include <future>
#include <thread>

#include "emulator_fixture.h"
#include "timer/thread_periodic_timer_service.h"

namespace {

// Tells the test when a stop has begun, so the running tick can be let go right then.
class ObservedTimerService : public PeriodicTimerService {
 public:
  explicit ObservedTimerService(PeriodicTimerService& inner) : inner_(inner) {}
  PeriodicTimerId StartPeriodic(std::int32_t periodMs, std::function<void()> onTick) override {
    return inner_.StartPeriodic(periodMs, std::move(onTick));
  }
  void Stop(PeriodicTimerId id) override {
    if (id != 0 && !stopBegan_.exchange(true)) stopBegan.set_value();
    inner_.Stop(id);
  }
  std::promise<void> stopBegan;

 private:
  PeriodicTimerService& inner_;
  std::atomic<bool> stopBegan_{false};
};

struct RaceCase {
  const char* name;
  std::function<void(Emulator&)> uiAction;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

class TransmissionRace : public EmulatorFixture, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(TransmissionRace, StopWaitsForTheTickInsideItsWrite) {
  auto& observed = UseTimerService<ObservedTimerService>(UseTimerService<ThreadPeriodicTimerService>());

  std::promise<void> writeEntered;
  std::promise<void> letGo;
  std::shared_future<void> letGoFuture = letGo.get_future().share();
  std::atomic<int> writes{0};
  std::atomic<bool> tickFinished{false};
  // Only a write after the switch-on has returned is held: the switch-on saves the settings under
  // the lock a held tick keeps, and the test's hold ends only once a stop has begun.
  std::atomic<bool> armed{false};
  port_->onWrite = [&] {
    if (!armed || writes++ != 0) return;
    writeEntered.set_value();
    letGoFuture.wait();
    tickFinished = true;
  };
  Start({"TX_INTERVAL=1"});
  emulator_->ToggleTransmission();
  armed = true;
  writeEntered.get_future().wait();

  std::thread releaser([&] {
    observed.stopBegan.get_future().wait();
    letGo.set_value();
  });
  prompts_.answer = "COM3";  // the port dialog re-opens the same port
  GetParam().uiAction(*emulator_);
  EXPECT_TRUE(tickFinished) << "the stop returned while a tick was still writing";
  releaser.join();
  EXPECT_TRUE(prompts_.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    UiActions, TransmissionRace,
    ::testing::Values(RaceCase{"shutdown", [](Emulator& e) { e.Shutdown(); }},
                      RaceCase{"select_port", [](Emulator& e) { e.SelectPort(); }},
                      RaceCase{"switch_off", [](Emulator& e) { e.ToggleTransmission(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
