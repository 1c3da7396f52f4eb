// The input update of one logic step, idle and busy (ten keys and both
// controllers held); busy against a peer that only rotates and scans the four
// slot arrays, turn about: the goal is at most 8 times the peer and under
// 5 us. And the event pump draining 10 000 mouse motions against
// SDL_PeepEvents taking them into an array, turn about: the goal is at most
// 1.5 times.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/input_state.h"
#include "paired_report.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/input.h"
#include "shell/input_tables.h"
#include "shell/startup.h"

namespace {

void StartInput() {
  ResetEngineState();
  PlatformUseDummyDrivers(true);
  PlatformUseManualClock(true);
  PlatformResetInput();
  for (int32_t& e : InputEnables) e = 1;
  InitInput();
  PlatformInjectMouseMove(400, 300);
}

void BM_UpdateInputIdle(benchmark::State& state) {
  StartInput();
  for (auto _ : state) {
    UpdateInput();
    benchmark::DoNotOptimize(LogicalButtons[kButtonsHeld]);
  }
}
BENCHMARK(BM_UpdateInputIdle);

void HoldTenKeysAndBothControllers() {
  const uint8_t keys[] = {kKeyReturn, kKeyLeft, kKeyUp, kKeyZ, kKeyX, kKeyW, kKeyE, kKeyLeftShift, kKeyTab, kKeyHome};
  for (uint8_t k : keys) PlatformInjectKey(k, true);
  for (int pad = 0; pad < kPlatformPadCount; ++pad) {
    PlatformInjectPadAttach(pad);
    for (int b = 0; b < 8; ++b) PlatformInjectPadButton(pad, b, true);
    PlatformInjectPadAxis(pad, kPadAxisX, 0);
    PlatformInjectPadAxis(pad, kPadAxisR, 65535);
  }
  PlatformOpenPads();
  UpdateInput();
}

bool HeldAsInjected() {
  return InputState.current[kSlotPadFirst + kSlotPadStride + kSlotPadButtons] && InputState.current[kKeyHome];
}

void BM_UpdateInputBusy(benchmark::State& state) {
  StartInput();
  HoldTenKeysAndBothControllers();
  if (!HeldAsInjected()) {
    state.SkipWithError("the keys and controllers do not read as held");
    return;
  }
  for (auto _ : state) {
    UpdateInput();
    benchmark::DoNotOptimize(LogicalButtons[kButtonsHeld]);
  }
  PlatformResetInput();
}
BENCHMARK(BM_UpdateInputBusy);

// The least an update must do: the rotation and one look at every slot of
// the four arrays.
void RotateAndScan() {
  InputStateArrays& a = InputState;
  memcpy(a.previous, a.current, kInputSlotCount);
  memset(a.current, 0, kInputSlotCount);
  memset(a.pressed, 0, kInputSlotCount);
  memset(a.released, 0, kInputSlotCount);
  benchmark::ClobberMemory();
  uint32_t any = 0;
  for (int s = 0; s < kInputSlotCount; ++s) any |= a.current[s] | a.previous[s] | a.pressed[s] | a.released[s];
  benchmark::DoNotOptimize(any);
}

// A turn is 10 000 updates (or peer passes), so that it lasts for the clock.
void BM_UpdateInputBusyAgainstPeer(benchmark::State& state) {
  constexpr int kUpdatesPerTurn = 10000;
  StartInput();
  HoldTenKeysAndBothControllers();
  if (!HeldAsInjected()) {
    state.SkipWithError("the keys and controllers do not read as held");
    return;
  }
  paired::Options options;
  options.pairs = 21;
  paired::Run(
      state, {"Busy input update / rotate and scan", "update", "peer", 8.0, 1e9 / kUpdatesPerTurn, "ns"},
      [] {
        for (int i = 0; i < kUpdatesPerTurn; ++i) {
          UpdateInput();
          benchmark::DoNotOptimize(LogicalButtons[kButtonsHeld]);
        }
      },
      [] {
        for (int i = 0; i < kUpdatesPerTurn; ++i) RotateAndScan();
      },
      options);
  PlatformResetInput();
}
PAIRED_BENCHMARK(BM_UpdateInputBusyAgainstPeer)->Unit(benchmark::kMicrosecond);

constexpr int kMotions = 10000;

void QueueMotions() {
  static std::vector<SDL_Event> events;
  if (events.empty()) {
    events.resize(kMotions);
    for (int i = 0; i < kMotions; ++i) {
      SDL_Event& e = events[i];
      e = SDL_Event{};
      e.type = SDL_MOUSEMOTION;
      e.motion.x = i % 800;
      e.motion.y = i % 600;
    }
  }
  SDL_PeepEvents(events.data(), kMotions, SDL_ADDEVENT, 0, 0);
}

// Each turn queues the motions untimed, then drains them.
void BM_PumpAgainstPeepEvents(benchmark::State& state) {
  PlatformUseDummyDrivers(true);
  if (!PlatformVideoInit()) {
    state.SkipWithError("no video");
    return;
  }
  PlatformPumpEvents();
  std::vector<SDL_Event> out(kMotions);
  paired::Options options;
  options.pairs = 21;
  paired::Run(
      state, {"Event pump, 10000 motions / SDL_PeepEvents", "pump", "peep", 1.5, 1e6, "us"},
      [](paired::Lap& lap) {
        QueueMotions();
        lap.Start();
        PlatformPumpEvents();
        lap.Stop();
        if (PlatformMouseState().x != (kMotions - 1) % 800) lap.Fail("the motions were not all taken");
      },
      [&](paired::Lap& lap) {
        QueueMotions();
        lap.Start();
        const int n = SDL_PeepEvents(out.data(), kMotions, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        lap.Stop();
        if (n != kMotions) lap.Fail("SDL_PeepEvents took " + std::to_string(n) + " events");
      },
      options);
  PlatformVideoQuit();
}
PAIRED_BENCHMARK(BM_PumpAgainstPeepEvents)->Unit(benchmark::kMicrosecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
