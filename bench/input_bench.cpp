// The input update of one logic step, idle and busy (ten keys and both
// controllers held), against a peer that only rotates and scans the four
// slot arrays: the goal is at most 8 times the peer and under 5 us. And the
// event pump draining 10 000 mouse motions against SDL_PeepEvents taking
// them into an array: the goal is at most 1.5 times.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/input_state.h"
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

void BM_UpdateInputBusy(benchmark::State& state) {
  StartInput();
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
  if (!InputState.current[kSlotPadFirst + kSlotPadStride + kSlotPadButtons] || !InputState.current[kKeyHome]) {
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
void BM_PeerRotateAndScan(benchmark::State& state) {
  StartInput();
  InputStateArrays& a = InputState;
  for (auto _ : state) {
    memcpy(a.previous, a.current, kInputSlotCount);
    memset(a.current, 0, kInputSlotCount);
    memset(a.pressed, 0, kInputSlotCount);
    memset(a.released, 0, kInputSlotCount);
    benchmark::ClobberMemory();
    uint32_t any = 0;
    for (int s = 0; s < kInputSlotCount; ++s) any |= a.current[s] | a.previous[s] | a.pressed[s] | a.released[s];
    benchmark::DoNotOptimize(any);
  }
}
BENCHMARK(BM_PeerRotateAndScan);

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

void BM_PumpMouseMotions(benchmark::State& state) {
  PlatformUseDummyDrivers(true);
  if (!PlatformVideoInit()) {
    state.SkipWithError("no video");
    return;
  }
  PlatformPumpEvents();
  for (auto _ : state) {
    state.PauseTiming();
    QueueMotions();
    state.ResumeTiming();
    PlatformPumpEvents();
  }
  if (PlatformMouseState().x != (kMotions - 1) % 800) state.SkipWithError("the motions were not all taken");
  PlatformVideoQuit();
}
BENCHMARK(BM_PumpMouseMotions)->Unit(benchmark::kMicrosecond);

void BM_PeepMouseMotions(benchmark::State& state) {
  PlatformUseDummyDrivers(true);
  if (!PlatformVideoInit()) {
    state.SkipWithError("no video");
    return;
  }
  PlatformPumpEvents();
  std::vector<SDL_Event> out(kMotions);
  for (auto _ : state) {
    state.PauseTiming();
    QueueMotions();
    state.ResumeTiming();
    int n = SDL_PeepEvents(out.data(), kMotions, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    benchmark::DoNotOptimize(n);
  }
  PlatformVideoQuit();
}
BENCHMARK(BM_PeepMouseMotions)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
