// The channel layer: RIFF WAVE parsing, loading and playing channels, the
// volume and pan rules, the played counter of the track pass, loop threads
// and the layer without a device.
#include <SDL.h>

#include "sound_fixture.h"

namespace sound_test {
namespace {

// A table of WAV images built as bytes: whether the structure parses, and
// whether the format then makes a buffer.
TEST(WaveImage, ChunkWalkAndFormatTable) {
  const std::string pcm8 = std::string(8, '\x10');
  std::string fmt16 = FmtBody(1, 1, 22050, 16);
  std::string fmt18 = FmtBody(1, 2, 44100, 16, true);
  std::string extensible = U16(0xFFFE) + U16(2) + U32(44100) + U32(176400) + U16(4) + U16(16) + U16(22) + U16(16) +
                           U32(0x3) + std::string(reinterpret_cast<const char*>(kPcmSubFormat), 16);
  std::string floatFormat = FmtBody(3, 2, 44100, 32);
  struct Case {
    const char* what;
    std::string image;
    int parses;
    int playable;
    uint32_t pcmBytes;
  };
  const Case cases[] = {
      {"LIST before fmt", Riff(Chunk("LIST", "INFOabcd") + Chunk("fmt ", fmt16) + Chunk("data", pcm8)), 1, 1, 8},
      {"data before fmt", Riff(Chunk("data", pcm8) + Chunk("fmt ", fmt16)), 0, 0, 0},
      {"16-byte fmt", Riff(Chunk("fmt ", fmt16) + Chunk("data", pcm8)), 1, 1, 8},
      {"18-byte fmt", Riff(Chunk("fmt ", fmt18) + Chunk("data", pcm8)), 1, 1, 8},
      {"fmt shorter than 16", Riff(Chunk("fmt ", fmt16.substr(0, 14)) + Chunk("data", pcm8)), 0, 0, 0},
      {"data past the end", Riff(Chunk("fmt ", fmt16) + "data" + U32(1000) + pcm8), 1, 1, 8},
      {"fmt past the end", Riff("fmt " + U32(400) + fmt16), 0, 0, 0},
      {"size that wraps the walk", Riff(Chunk("fmt ", fmt16) + "junk" + U32(0xFFFFFFF8u) + Chunk("data", pcm8)), 0, 0, 0},
      {"no pad byte after an odd chunk", Riff(Chunk("fmt ", fmt16) + Chunk("odd ", "x") + Chunk("data", pcm8)), 1, 1, 8},
      {"extensible PCM", Riff(Chunk("fmt ", extensible) + Chunk("data", pcm8)), 1, 1, 8},
      {"not PCM", Riff(Chunk("fmt ", floatFormat) + Chunk("data", pcm8)), 1, 0, 8},
      {"9 channels", Riff(Chunk("fmt ", FmtBody(1, 9, 44100, 16)) + Chunk("data", pcm8)), 1, 0, 8},
      {"24 bits", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 24)) + Chunk("data", pcm8)), 1, 0, 8},
      {"no WAVE", "RIFF" + U32(4) + "WAVX", 0, 0, 0},
      {"cut in the header", std::string("RIFF\0\0", 6), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(c.image.begin(), c.image.end());
    WaveImageInfo info{};
    ASSERT_EQ(ParseWaveImage(bytes.data(), bytes.size(), &info), c.parses);
    if (!c.parses) continue;
    EXPECT_EQ(PcmFormatPlayable(info.format), c.playable);
    EXPECT_EQ(info.pcmBytes, c.pcmBytes);
    EXPECT_LE(info.pcmOffset + info.pcmBytes, bytes.size());
  }
}

TEST(WaveImage, FormatHeadAndExtraBytes) {
  std::string fmt = FmtBody(1, 2, 48000, 16) + U16(30) + std::string(30, '\x7');
  std::string image = Riff(Chunk("fmt ", fmt) + Chunk("data", "abcd"));
  std::vector<uint8_t> bytes(image.begin(), image.end());
  WaveImageInfo info{};
  ASSERT_EQ(ParseWaveImage(bytes.data(), bytes.size(), &info), 1);
  EXPECT_EQ(info.format.channels, 2);
  EXPECT_EQ(info.format.samplesPerSec, 48000u);
  EXPECT_EQ(info.format.blockAlign, 4);
  EXPECT_EQ(info.format.cbSize, 22);  // cut to the room of the extensible part
  EXPECT_EQ(info.format.validBitsPerSample, 0x0707);
  // A cbSize larger than the chunk is cut to what the chunk holds.
  fmt = FmtBody(1, 2, 48000, 16) + U16(22) + std::string(2, '\x1');
  image = Riff(Chunk("fmt ", fmt) + Chunk("data", "abcd"));
  bytes.assign(image.begin(), image.end());
  ASSERT_EQ(ParseWaveImage(bytes.data(), bytes.size(), &info), 1);
  EXPECT_EQ(info.format.cbSize, 2);
}

class Channels : public SoundTest {};

TEST_F(Channels, LoadedWavPlaysItsSamplesOnce) {
  std::vector<int16_t> pcm = {100, -100, 2000, -2000, 30000, -30000};
  WriteFile("Sound/SEok.WAV", Wav(2, 44100, pcm));
  ASSERT_EQ(DSLloadTable(3, "Sound\\SEok.WAV"), 1);
  EXPECT_STREQ(Sound.Channels[3].name, "Sound\\SEok.WAV");
  EXPECT_EQ(Sound.Channels[3].pcmBytes, 12u);
  EXPECT_EQ(DSLgetPosition(3), -1);  // loaded, not playing
  ASSERT_EQ(DSLplay(3, 0), 1);
  EXPECT_EQ(DSLgetPosition(3), 0);
  std::vector<int16_t> out = Render(5);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 6), pcm);
  EXPECT_EQ(out[6], 0);
  // Ended by itself: the playing bit stays until the status is read.
  EXPECT_TRUE(Sound.Channels[3].flags & kChannelPlaying);
  uint32_t status = 7;
  EXPECT_EQ(DSLgetStatus(3, &status), 1);
  EXPECT_EQ(status, 0u);
  EXPECT_FALSE(Sound.Channels[3].flags & kChannelPlaying);
}

TEST_F(Channels, LoadFailuresLeaveNoBuffer) {
  EXPECT_EQ(DSLloadTable(4, "Sound\\missing.WAV"), 0);
  EXPECT_TRUE(Logged("Sound Load Error:[Sound\\missing.WAV]"));
  EXPECT_EQ(Sound.Channels[4].buffer, 0);
  WriteFile("Sound/float.WAV", Riff(Chunk("fmt ", FmtBody(3, 2, 44100, 32)) + Chunk("data", std::string(64, '\0'))));
  EXPECT_EQ(DSLloadTable(4, "Sound\\float.WAV"), 0);
  EXPECT_TRUE(Logged("DSLloadTable : CreateSoundBuffer  error\n"));
  EXPECT_EQ(Sound.Channels[4].buffer, 0);
  EXPECT_EQ(DSLplay(4, 0), 0);  // no buffer: nothing plays
}

TEST_F(Channels, VolumeAndPanAreClampedIntoHundredthsOfADecibel) {
  WriteFile("Sound/dc.WAV", Wav(2, 44100, Dc(4410, 2, 30000)));
  ASSERT_EQ(DSLloadTable(0, "Sound\\dc.WAV"), 1);
  DSLplay(0, 1);
  struct Case {
    int32_t volume, pan;
    double left, right;  // expected levels in dB; -200 for silence
  };
  const Case cases[] = {{150, 0, 0, 0},         {-5, 0, -200, -200},   {100, 200, -200, 0},
                        {50, 0, -50, -50},      {100, -25, 0, -25},    {80, 10, -30, -20}};
  for (const Case& c : cases) {
    EXPECT_EQ(DSLsetVolume(0, c.volume), 1);
    EXPECT_EQ(DSLsetPan(0, c.pan), 1);
    std::vector<int16_t> out = Render(441);
    for (int side = 0; side < 2; ++side) {
      double rms = Rms(out, side, 0, 441);
      double expected = side == 0 ? c.left : c.right;
      if (expected <= -200)
        EXPECT_EQ(rms, 0.0) << c.volume << " " << c.pan;
      else
        EXPECT_NEAR(Db(rms / 30000.0), expected, 0.1) << c.volume << " " << c.pan << " side " << side;
    }
  }
}

// The played counter: a cursor wrap adds the buffer's length, the counter
// is taken modulo the track length, then the jump pair applies.
TEST_F(Channels, TrackPassKeepsThePlayedCounter) {
  WriteFile("Sound/long.WAV", Wav(1, 44100, Dc(1200, 1, 0)));
  ASSERT_EQ(DSLloadTable(5, "Sound\\long.WAV"), 1);
  ASSERT_EQ(DSLplay(5, 1), 1);
  SoundChannel& c = Sound.Channels[5];
  Render(100);
  DSLtrackPass();
  EXPECT_EQ(c.playedFrames, 100);
  EXPECT_EQ(c.lastCursor, 100);
  Render(1150);  // the cursor wraps to 50
  DSLtrackPass();
  EXPECT_EQ(c.lastCursor, 50);
  EXPECT_EQ(c.playedFrames, 1250);
  {
    std::lock_guard<std::mutex> lock(SoundChannelLock(5));
    c.lengthFrames = 1000;
    c.playedFrames = 1000;
  }
  Render(5);
  DSLtrackPass();
  EXPECT_EQ(c.playedFrames, 5);  // 1005 mod 1000
  {
    std::lock_guard<std::mutex> lock(SoundChannelLock(5));
    c.lengthFrames = 0;
    c.jumpThreshold = 800;
    c.jumpTarget = 200;
    c.playedFrames = 840;
  }
  Render(10);
  DSLtrackPass();
  EXPECT_EQ(c.playedFrames, 250);  // 850 passes the threshold
}

TEST_F(Channels, LoopSectionWithItsThreadKeepsTheCounterAtTheJump) {
  std::vector<int16_t> ramp(2000);
  for (int i = 0; i < 2000; ++i) ramp[i] = static_cast<int16_t>(i);
  WriteFile("Sound/ramp.WAV", Wav(1, 44100, ramp));
  ASSERT_EQ(DSLloadTable(6, "Sound\\ramp.WAV"), 1);
  Sound.Channels[6].loopStart = 500;
  Sound.Channels[6].loopEnd = 1500;
  ASSERT_EQ(DSLplay(6, 0), 1);
  std::vector<int16_t> out = Render(1600);
  EXPECT_EQ(out[2 * 1499], 1499);
  EXPECT_EQ(out[2 * 1500], 500);  // the splice at the exact frame
  EXPECT_EQ(out[2 * 1599], 599);
  // The loop thread moved the counters to the loop start; the next pass
  // counts on from there.
  ASSERT_TRUE(WaitForSoundThreadsIdle(2000));
  DSLtrackPass();
  EXPECT_EQ(Sound.Channels[6].playedFrames, 600);
  EXPECT_EQ(DSLstop(6), 1);
  EXPECT_EQ(DSLgetPosition(6), -1);
  // With loopEnd 0 there is no section: a looping buffer repeats whole.
  Sound.Channels[6].loopEnd = 0;
  ASSERT_EQ(DSLplay(6, 1), 1);
  out = Render(2100);
  EXPECT_EQ(out[2 * 1999], 1999);
  EXPECT_EQ(out[2 * 2000], 0);
}

TEST_F(Channels, ChannelsOutsideTheTableAreNone) {
  EXPECT_EQ(DSLplay(-1, 0), 0);
  EXPECT_EQ(DSLloadTable(32, "x.WAV"), 0);
  EXPECT_EQ(DSLgetPosition(99), -1);
  uint32_t status = 5;
  EXPECT_EQ(DSLgetStatus(-1, &status), 0);
  EXPECT_EQ(status, 0u);
  EXPECT_TRUE(Logged("channel -1 is none of 0 to 31"));
}

// The real device, on SDL's dummy driver: its own thread mixes, and the
// track thread keeps the played counter every 8 ms.
TEST(ChannelsOnTheSdlDevice, ItsThreadsPlayAndCount) {
  DebugLogSink old = SetDebugLogSink(nullptr);
  ResetSound();
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  PlatformAudioUseHeadless(false);
  ASSERT_EQ(DSLcreate(kPrimaryFormat44kStereo16), 1);
  SoundLayerReady = 1;
  std::string old_ = fs::current_path().string();
  std::string tmpl = (fs::temp_directory_path() / "sound_sdl_XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  fs::current_path(tmpl);
  fs::create_directories("Sound");
  std::ofstream("Sound/long.WAV", std::ios::binary) << Wav(1, 44100, Dc(44100, 1, 100));
  ASSERT_EQ(DSLloadTable(0, "Sound\\long.WAV"), 1);
  ASSERT_EQ(DSLplay(0, 1), 1);
  EXPECT_TRUE(WaitUntil([] { return DSLgetPlayedFrames(0) > 0; }));
  EXPECT_TRUE(WaitUntil([] { return DSLgetPosition(0) > 0; }));
  ResetSound();
  PlatformAudioUseHeadless(true);
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  fs::current_path(old_);
  fs::remove_all(tmpl);
  SetDebugLogSink(old);
}

// While nothing plays nothing turns: the track thread waits for a play and
// the device, once it has mixed a while of silence, is closed at the next
// logic step; a play opens it again and the counters run as before.
TEST(ChannelsOnTheSdlDevice, NothingTurnsWhileNothingPlays) {
  DebugLogSink old = SetDebugLogSink(nullptr);
  ResetSound();
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  PlatformAudioUseHeadless(false);
  PlatformAudioSetIdleGrace(1024);
  ASSERT_EQ(DSLcreate(kPrimaryFormat44kStereo16), 1);
  SoundLayerReady = 1;
  std::string old_ = fs::current_path().string();
  std::string tmpl = (fs::temp_directory_path() / "sound_idle_XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  fs::current_path(tmpl);
  fs::create_directories("Sound");
  std::ofstream("Sound/short.WAV", std::ios::binary) << Wav(1, 44100, Dc(4410, 1, 100));
  ASSERT_EQ(DSLloadTable(0, "Sound\\short.WAV"), 1);

  EXPECT_TRUE(WaitUntil([] { return SoundTrackThreadParked(); }));
  EXPECT_TRUE(WaitUntil([] {
    AdvanceSoundOutput(16);  // the logic step's turn
    return !PlatformAudioDeviceRunning();
  }));
  // A play: the device opens again (by a thread of its own, so that the
  // caller never waits for the system), the thread keeps the counter, and
  // both rest again once the sound has ended by itself.
  ASSERT_EQ(DSLplay(0, 0), 1);
  EXPECT_TRUE(WaitUntil([] { return PlatformAudioDeviceRunning(); }));
  EXPECT_TRUE(WaitUntil([] { return DSLgetPlayedFrames(0) > 0; }));
  EXPECT_TRUE(WaitUntil([] { return SoundTrackThreadParked(); }));
  EXPECT_TRUE(WaitUntil([] {
    AdvanceSoundOutput(16);
    return !PlatformAudioDeviceRunning();
  }));
  uint32_t status = 1;
  EXPECT_EQ(DSLgetStatus(0, &status), 1);
  EXPECT_EQ(status, 0u);
  // And a second play after the rest is heard and counted as well.
  ASSERT_EQ(DSLplay(0, 1), 1);
  EXPECT_TRUE(WaitUntil([] { return DSLgetPlayedFrames(0) > 0; }));
  EXPECT_FALSE(SoundTrackThreadParked());
  ResetSound();
  PlatformAudioSetIdleGrace(0);
  PlatformAudioUseHeadless(true);
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  fs::current_path(old_);
  fs::remove_all(tmpl);
  SetDebugLogSink(old);
}

TEST(ChannelsWithoutDevice, EveryCallFailsAndTheGameGoesOnSilent) {
  std::vector<std::string> lines;
  DebugLogSink old = SetDebugLogSink([&](uint32_t, const std::string& l) { lines.push_back(l); });
  ResetSound();
  // A device that cannot open: the real device with a driver that does not exist.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "no-such-driver", SDL_HINT_OVERRIDE);
  PlatformAudioUseHeadless(false);
  EXPECT_EQ(DSLcreate(kPrimaryFormat44kStereo16), 0);
  PlatformAudioUseHeadless(true);
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  SetDebugLogSink(old);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "DSLcreate : DirectSoundCreate error\n");
  EXPECT_EQ(SoundLayerReady, 0);
  EXPECT_EQ(DSLloadTable(0, "a.WAV"), 0);
  EXPECT_EQ(DSLcreateBuffer(0), 0);
  EXPECT_EQ(DSLplay(0, 0), 0);
  EXPECT_EQ(DSLstop(0), 0);
  EXPECT_EQ(DSLgetStatus(0, nullptr), 0);
  EXPECT_EQ(DSLsetVolume(0, 50), 0);
  EXPECT_EQ(DSLsetPan(0, 50), 0);
  EXPECT_EQ(DSLgetPosition(0), -1);
  EXPECT_EQ(DSLwriteBlock(0, 0, "ab", 2), 0u);
  EXPECT_EQ(DSLstopAllLoops(), 0);
  EXPECT_EQ(DSLreleaseAll(), 0);
  EXPECT_EQ(OpenStreamChannel(0, "x.ogg"), 0);
}

}  // namespace
}  // namespace sound_test
