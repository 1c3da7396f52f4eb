// The movie slots in a program folder of their own: clips written into
// "Movie", archives built byte by byte, the manual clock, and the MovieS
// command run through its handler as the VM calls it.
#pragma once
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "movie/movie.h"
#include "movie_fixture.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "resources/fixtures.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/vm.h"

class MovieOperands {
 public:
  MovieOperands& Int(int32_t v) { return Word(ParamInt, v); }
  MovieOperands& Str(const std::string& s) {
    int32_t off = static_cast<int32_t>(pool_.size());
    pool_ += s;
    pool_ += '\0';
    return Word(ParamString, off);
  }
  void Run() {
    ParameterStack.count = 0;
    for (size_t i = 0; i < words_.size(); ++i) ParameterStack.words[i] = words_[i];
    VmState.stringPool = pool_.data();
    VmState.stringPoolSize = static_cast<uint32_t>(pool_.size());
    OperandCursor c{0, static_cast<int8_t>(words_.size()), 0, 0};
    RunMovieS(&c);
  }

 private:
  MovieOperands& Word(uint16_t type, int32_t v) {
    words_.push_back(CodeWord{0, 0, type, v});
    return *this;
  }
  std::vector<CodeWord> words_;
  std::string pool_;
};

// MovieS(op, slot, name, numbers...).
inline void MovieS(int32_t op, int32_t slot, const std::string& name = "", std::vector<int32_t> numbers = {}) {
  MovieOperands o;
  o.Int(op).Int(slot).Str(name);
  for (int32_t n : numbers) o.Int(n);
  o.Run();
}

class MovieSlots : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    PlatformUseManualClock(true);
    PlatformSetClock(1000);
    // The headless device is chosen (the players then wait for their decode
    // threads); it is opened only by the tests that hear the sound.
    PlatformAudioUseHeadless(true);
    std::memset(RegisterFile, 0, sizeof RegisterFile);
    oldSink_ = SetDebugLogSink([this](uint32_t, const std::string& line) { log_.push_back(line); });
    InitMovies();
  }
  void TearDown() override {
    ReleaseAllMovies();
    SetDebugLogSink(oldSink_);
    PlatformAudioUseHeadless(false);
    PlatformUseManualClock(false);
    ProgramFolderTest::TearDown();
  }
  // A clip file below the program folder ("Movie/op.MPG").
  void AddClip(const std::string& relative, const MovieRecipe& recipe) { WriteFile(game_ / relative, MakeClip(recipe)); }
  // One logic step as the engine runs it: time moves on, then the frame is polled.
  int Step(int n = 1) {
    int r = 0;
    for (int i = 0; i < n; ++i) {
      PlatformAdvanceClock(16);
      r = PollMovieEvents();
    }
    return r;
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> log_;
  DebugLogSink oldSink_;
};
