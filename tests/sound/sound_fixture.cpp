/*
 * Gives each sound test a private world and takes it down again. SetUp makes a temporary folder
 * current, routes log lines into the fixture and only then starts the headless device, the
 * channels and the stream library; TearDown undoes this, with the sound layer reset first. The
 * helpers build heap images and measure loudness.
 */
#include "sound_fixture.h"

#include "resources/data_file.h"

namespace sound_test {

void* HeapCopy(const std::string& bytes) {
  void* block = ResizeHeapBlock(kHeapZeroMemory, nullptr, 0, bytes.size());
  if (block && !bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

double Rms(const std::vector<int16_t>& v, int side, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(v[2 * i + side]) * v[2 * i + side];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

void SoundTest::SetUp() {
  std::string tmpl = (fs::temp_directory_path() / "sound_test_XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  dir_ = tmpl;
  old_ = fs::current_path();
  fs::current_path(dir_);
  oldSink_ = SetDebugLogSink([this](uint32_t, const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex_);
    log_.push_back(line);
  });
  PlatformAudioUseHeadless(true);
  ResetSound();
  ASSERT_EQ(DSLcreate(kPrimaryFormat44kStereo16), 1);
  SoundLayerReady = 1;
  ASSERT_EQ(InitStreamLibrary(), 1);
}

void SoundTest::TearDown() {
  ResetSound();
  // The sink captured this, so it must be gone before the fixture is destroyed.
  SetDebugLogSink(oldSink_);
  fs::current_path(old_);
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

}  // namespace sound_test

// The leak checker's suppressions (libvorbisenc's set-up of the 5.1 encoders
// these fixtures make among them) are the platform layer's one list.
