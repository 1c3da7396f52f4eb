// A game folder of a text test's own, made the current folder, a voice file
// to put in it, and the headless sound device with one voice set up.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/process.h"
#include "progress/global_save.h"
#include "sound/sound.h"
#include "sound/voice_chr.h"

namespace text_test {

// A folder of the test's own made the current folder (the game folder the
// data layer reads from), removed afterwards.
class GameFolder {
 public:
  GameFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "rich-text-XXXXXX").string();
    if (mkdtemp(tmpl.data())) dir_ = tmpl;
    std::error_code ec;
    old_ = std::filesystem::current_path(ec);
    PlatformSetCurrentFolder(dir_.string());
  }
  ~GameFolder() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(dir_, ec);
  }
  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path p = dir_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path dir_, old_;
};

// A quiet 16-bit mono tone at 44100 Hz, half a second unless told otherwise.
inline std::vector<uint8_t> VoiceWav(uint32_t samples = 22050) {
  std::vector<uint8_t> w(44 + 2 * samples, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) w[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(w.data(), "RIFF", 4);
  put(4, 36 + 2 * samples, 4);
  std::memcpy(w.data() + 8, "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, 1, 2);
  put(24, 44100, 4);
  put(28, 88200, 4);
  put(32, 2, 2);
  put(34, 16, 2);
  std::memcpy(w.data() + 36, "data", 4);
  put(40, 2 * samples, 4);
  for (uint32_t i = 0; i < samples; ++i) put(44 + 2 * i, (i & 64) ? 800 : static_cast<uint32_t>(-800), 2);
  return w;
}

// The sound layer afresh on the headless device, voice track 0 on channel
// 8 and character 1's voice on global flag 40, which is set. True when the
// device came up.
inline bool StartVoices() {
  PlatformAudioUseHeadless(true);
  ResetSound();
  if (DSLcreate(kPrimaryFormat44kStereo16) != 1) return false;
  SoundLayerReady = 1;
  VoiceTrackTable[0] = 8;
  VoiceChrRecord[1].voiceFlag = 40;
  SetGlobalFlag(40);
  return true;
}

}  // namespace text_test
