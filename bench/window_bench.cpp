// The real program in a real window, under the X server that
// run-window-bench.sh starts: the CPU the engine uses over a still page, the
// demo's page wait with its animated icon and the demo's moving scene (30 s
// each after a settle), the X server's share beside it, presents per second,
// and the time from exec to the first present: of a game that shows one box
// (the engine's own start), of the still page (its pictures loaded first)
// and of the demo (its opening movie, whose decoder loads then). The goals:
// a still page at most 0.3 % of one core, the moving scene at most 5 %, the
// first present within 100 ms.
//
// The game folders come from the script (WINDOW_BENCH_FIRST, _STILL,
// _PAGEWAIT, _DEMO, each holding vnengine and its data); WINDOW_BENCH_PROBE
// names the present probe loaded into the engine, XVFB_PID the X server,
// WINDOW_BENCH_SECONDS overrides the 30 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "probe/present_probe.h"

namespace {

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void SleepSeconds(double s) {
  timespec ts{static_cast<time_t>(s), static_cast<long>((s - static_cast<time_t>(s)) * 1e9)};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// CPU time of a whole process (every thread, those ended too), in seconds.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  // Fields after the command name (which may hold spaces) in parentheses.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string Env(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

// One run of the engine in a game folder, with the probe counting its presents.
class EngineRun {
 public:
  bool Start(const std::string& folder) {
    probePath_ = folder + "/present-probe.bin";
    int fd = open(probePath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, sizeof(ProbeCounters)) != 0) return false;
    void* p = mmap(nullptr, sizeof(ProbeCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED) return false;
    counters_ = static_cast<ProbeCounters*>(p);
    const std::string probe = Env("WINDOW_BENCH_PROBE");
    const std::string log = folder + "/engine.log";
    startNs_ = NowNs();
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      setenv("LD_PRELOAD", probe.c_str(), 1);
      setenv(kProbeFileVariable, probePath_.c_str(), 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      execl("./vnengine", "vnengine", static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid_ > 0;
  }

  // Milliseconds from exec to the first present; negative when none came in 10 s.
  double WaitFirstPresent() {
    const int64_t deadline = startNs_ + 10'000'000'000;
    while (NowNs() < deadline) {
      const int64_t first = __atomic_load_n(&counters_->firstNs, __ATOMIC_SEQ_CST);
      if (first != 0) return static_cast<double>(first - startNs_) / 1e6;
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return -1;
      }
      SleepSeconds(0.0002);
    }
    return -1;
  }

  int64_t Presents() const { return __atomic_load_n(&counters_->presents, __ATOMIC_SEQ_CST); }
  pid_t Pid() const { return pid_; }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 500; ++i) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        SleepSeconds(0.01);
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    pid_ = -1;
    if (counters_) munmap(counters_, sizeof(ProbeCounters));
    counters_ = nullptr;
    unlink(probePath_.c_str());
  }

  ~EngineRun() { Stop(); }

 private:
  pid_t pid_ = -1;
  int64_t startNs_ = 0;
  std::string probePath_;
  ProbeCounters* counters_ = nullptr;
};

double MeasureSeconds() {
  const std::string s = Env("WINDOW_BENCH_SECONDS");
  return s.empty() ? 30.0 : std::max(1.0, std::stod(s));
}

// CPU of the engine and of the X server over the measure, after a settle.
void MeasureScene(benchmark::State& state, const char* folderVariable, double settleSeconds) {
  const std::string folder = Env(folderVariable);
  if (folder.empty() || Env("WINDOW_BENCH_PROBE").empty()) {
    state.SkipWithError("run through bench/run-window-bench.sh");
    return;
  }
  const pid_t xserver = static_cast<pid_t>(std::atoi(Env("XVFB_PID").c_str()));
  double engineCpu = 0, serverCpu = 0, presentsPerSecond = 0, firstMs = 0;
  for (auto _ : state) {
    EngineRun run;
    if (!run.Start(folder) || (firstMs = run.WaitFirstPresent()) < 0) {
      state.SkipWithError("the engine did not present (see engine.log in the game folder)");
      break;
    }
    SleepSeconds(settleSeconds);
    const double seconds = MeasureSeconds();
    const double e0 = ProcessCpuSeconds(run.Pid()), x0 = xserver > 0 ? ProcessCpuSeconds(xserver) : 0;
    const int64_t p0 = run.Presents();
    const int64_t t0 = NowNs();
    SleepSeconds(seconds);
    const double wall = static_cast<double>(NowNs() - t0) / 1e9;
    engineCpu = (ProcessCpuSeconds(run.Pid()) - e0) / wall * 100.0;
    serverCpu = xserver > 0 ? (ProcessCpuSeconds(xserver) - x0) / wall * 100.0 : 0;
    presentsPerSecond = static_cast<double>(run.Presents() - p0) / wall;
    run.Stop();
  }
  state.counters["engine_cpu_pct"] = engineCpu;
  state.counters["xserver_cpu_pct"] = serverCpu;
  state.counters["presents_per_s"] = presentsPerSecond;
  state.counters["first_present_ms"] = firstMs;
}

void BM_StillPage(benchmark::State& state) { MeasureScene(state, "WINDOW_BENCH_STILL", 3.0); }
void BM_DemoPageWait(benchmark::State& state) { MeasureScene(state, "WINDOW_BENCH_PAGEWAIT", 6.0); }
void BM_DemoMovingScene(benchmark::State& state) { MeasureScene(state, "WINDOW_BENCH_DEMO", 8.0); }

// Exec to the first present, over seven starts: the median, and the spread.
void FirstPresent(benchmark::State& state, const char* folderVariable) {
  const std::string folder = Env(folderVariable);
  if (folder.empty() || Env("WINDOW_BENCH_PROBE").empty()) {
    state.SkipWithError("run through bench/run-window-bench.sh");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    for (int i = 0; i < 7; ++i) {
      EngineRun run;
      double ms = -1;
      if (!run.Start(folder) || (ms = run.WaitFirstPresent()) < 0) {
        state.SkipWithError("the engine did not present (see engine.log in the game folder)");
        return;
      }
      times.push_back(ms);
      run.Stop();
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["first_present_ms"] = times[times.size() / 2];
  state.counters["fastest_ms"] = times.front();
  state.counters["slowest_ms"] = times.back();
}
void BM_FirstPresentBox(benchmark::State& state) { FirstPresent(state, "WINDOW_BENCH_FIRST"); }
void BM_FirstPresentStillPage(benchmark::State& state) { FirstPresent(state, "WINDOW_BENCH_STILL"); }
void BM_FirstPresentDemo(benchmark::State& state) { FirstPresent(state, "WINDOW_BENCH_DEMO"); }

BENCHMARK(BM_StillPage)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DemoPageWait)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_DemoMovingScene)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FirstPresentBox)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FirstPresentStillPage)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FirstPresentDemo)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
