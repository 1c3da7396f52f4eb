// The thread protocols of the sound layer: the ring's free blocks, an
// underrun, the start volume, stops of stalled and blocked threads, and a
// streamed track through the headless pull. The test command runs these
// under ThreadSanitizer too.
#include <atomic>

#include "sound_fixture.h"

namespace sound_test {
namespace {

class SoundThreads : public SoundTest {
 protected:
  // Captures what the headless device renders.
  void Capture() {
    PlatformAudioSetCapture(
        [](void* user, const int16_t* frames, uint32_t count) {
          auto* v = static_cast<std::vector<int16_t>*>(user);
          v->insert(v->end(), frames, frames + size_t(count) * 2);
        },
        &captured_);
  }
  void TearDown() override {
    // The callback holds a pointer to captured_, so it is removed before the fixture goes away.
    PlatformAudioSetCapture(nullptr, nullptr);
    SoundTest::TearDown();
  }
  std::vector<int16_t> captured_;
};

const StreamFormat kStereoFormat{2, 16, 44100, kStreamBlockBytes};
// Four bytes for a stereo frame of 16-bit samples.
constexpr uint32_t kBlockFrames = kStreamBlockBytes / 4;

TEST_F(SoundThreads, TheNinthWriteWaitsUntilABlockHasPlayed) {
  StreamSink sink(9);
  ASSERT_EQ(sink.Open(nullptr, kStereoFormat), 1);
  EXPECT_EQ(Sound.Channels[9].pcmBytes, 8 * kStreamBlockBytes);
  EXPECT_EQ(sink.BlockCount(), 8);
  std::vector<int16_t> block(kStreamBlockBytes / 2, 1000);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(sink.WriteBlock(block.data(), kStreamBlockBytes, 0, -1, -1), 1);
  EXPECT_EQ(sink.FreeBlocks(), 0);
  std::atomic<bool> done{false};
  std::thread ninth([&] {
    sink.WriteBlock(block.data(), kStreamBlockBytes, 0, -1, -1);
    done = true;
  });
  // A wait that has to fail: with the ring full, the writer must still be blocked after 100 ms.
  EXPECT_FALSE(WaitUntil([&] { return done.load(); }, 100));
  Render(kBlockFrames);  // block 0 has played: its last frame is passed
  EXPECT_TRUE(WaitUntil([&] { return done.load(); }));
  ninth.join();
  EXPECT_EQ(sink.RingFrame(0), int32_t(kBlockFrames));  // nine blocks: past the first again
  EXPECT_EQ(sink.Close(), 1);
  EXPECT_EQ(sink.Close(), 0);
}

TEST_F(SoundThreads, AnUnderrunStopsTheRingAndTheNextWriteRestartsIt) {
  StreamSink sink(9);
  sink.SetVolume(100, 100);
  ASSERT_EQ(sink.Open(nullptr, kStereoFormat), 1);
  std::vector<int16_t> first(kStreamBlockBytes / 2, 1000), second(kStreamBlockBytes / 2, -2000);
  ASSERT_EQ(sink.WriteBlock(first.data(), kStreamBlockBytes, 0, -1, -1), 1);
  ASSERT_EQ(sink.WriteBlock(first.data(), kStreamBlockBytes, 0, -1, -1), 1);
  EXPECT_EQ(sink.RingFrame(0), int32_t(2 * kBlockFrames));
  // Plays exactly what was written, so the cursor reaches a block that was not refilled.
  std::vector<int16_t> out = Render(2 * kBlockFrames);
  EXPECT_EQ(out[0], 1000);
  ASSERT_TRUE(WaitForSoundThreadsIdle(2000));
  EXPECT_FALSE(sink.Playing());  // both blocks played, none refilled
  EXPECT_EQ(sink.FreeBlocks(), 8);
  EXPECT_EQ(DSLgetPosition(9), -1);
  out = Render(10);
  EXPECT_EQ(out[0], 0);  // stopped, not playing stale blocks
  ASSERT_EQ(sink.WriteBlock(second.data(), kStreamBlockBytes, 0, -1, -1), 1);
  EXPECT_TRUE(sink.Playing());
  // Carrying on would have given 3 * kBlockFrames; one block shows that the restart began at the
  // front.
  EXPECT_EQ(sink.RingFrame(0), int32_t(kBlockFrames));  // written at offset 0
  EXPECT_EQ(DSLgetPosition(9), 0);
  out = Render(10);
  EXPECT_EQ(out[0], -2000);
}

TEST_F(SoundThreads, TheStartTakesTheVolumesGivenLast) {
  std::vector<int16_t> block(kStreamBlockBytes / 2, 20000);
  // The race may fall either way, so it is run thirty times: the producer's first write starts the
  // ring while this thread raises the volume from 0. The louder volume has to win whichever comes
  // first.
  for (int round = 0; round < 30; ++round) {
    StreamSink sink(8);
    sink.SetVolume(0, 0);
    ASSERT_EQ(sink.Open(nullptr, kStereoFormat), 1);
    std::thread producer([&] { sink.WriteBlock(block.data(), kStreamBlockBytes, 0, -1, -1); });
    sink.SetVolume(100, 100);
    producer.join();
    std::vector<int16_t> out = Render(100);
    ASSERT_EQ(out[0], 20000) << round;  // never left at the muted start
    // Index 199 is the right sample of frame 99, the last one rendered.
    ASSERT_EQ(out[199], 20000) << round;
  }
}

// The hook takes no argument, so its state is global. g_gateOpen is guarded by the mutex;
// g_stalled is atomic because the test polls it without the lock.
std::mutex g_gateMutex;
std::condition_variable g_gateCv;
bool g_gateOpen = false;
std::atomic<int> g_stalled{0};

void StallUntilOpened() {
  std::unique_lock<std::mutex> lock(g_gateMutex);
  ++g_stalled;
  g_gateCv.notify_all();
  // Bounded, so the loop thread gets free again even if the test gives up before opening the gate.
  g_gateCv.wait_for(lock, std::chrono::seconds(10), [] { return g_gateOpen; });
}

TEST_F(SoundThreads, AStalledLoopThreadIsGivenItsBoundAndThenLeftAlone) {
  std::vector<int16_t> pcm(1000, 100);
  WriteFile("Sound/loop.WAV", Wav(1, 44100, pcm));
  ASSERT_EQ(DSLloadTable(4, "Sound\\loop.WAV"), 1);
  Sound.Channels[4].loopStart = 100;
  Sound.Channels[4].loopEnd = 600;
  g_gateOpen = false;
  g_stalled = 0;
  SetLoopThreadHookForTest(StallUntilOpened);
  ASSERT_EQ(DSLplay(4, 1), 1);
  Render(700);  // the jump wakes the loop thread, which stalls
  ASSERT_TRUE(WaitUntil([] { return g_stalled.load() > 0; }));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(DSLstop(4), 1);
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // duration_cast cuts to whole milliseconds, hence the 5 ms of slack. The stop must use its full
  // budget here, since the thread cannot answer.
  EXPECT_GE(waited, kStopBudgetMs - 5);
  EXPECT_LT(waited, 2000);
  EXPECT_TRUE(Logged("did not stop in time"));
  {
    std::lock_guard<std::mutex> lock(SoundChannelLock(4));
    // Marker values, written while the thread is still held and before the gate opens; if it wrote
    // to these fields after waking, they would be changed.
    Sound.Channels[4].lastCursor = 4321;
    Sound.Channels[4].playedFrames = 8765;
  }
  {
    std::lock_guard<std::mutex> lock(g_gateMutex);
    // Set under the mutex, so the change cannot fall between the waiter's test and its sleep and
    // the notify be missed.
    g_gateOpen = true;
  }
  g_gateCv.notify_all();
  // It ends without touching the channel.
  ASSERT_TRUE(WaitForSoundThreadsIdle(5000));
  SetLoopThreadHookForTest(nullptr);
  EXPECT_EQ(Sound.Channels[4].lastCursor, 4321);
  EXPECT_EQ(Sound.Channels[4].playedFrames, 8765);
}

TEST_F(SoundThreads, ManyLoopingChannelsStopWithoutWaitingOutTheirBudget) {
  std::vector<int16_t> pcm(1000, 100);
  WriteFile("Sound/loop.WAV", Wav(1, 44100, pcm));
  for (int ch = 0; ch < 8; ++ch) {
    ASSERT_EQ(DSLloadTable(ch, "Sound\\loop.WAV"), 1);
    Sound.Channels[ch].loopStart = 0;
    Sound.Channels[ch].loopEnd = 500;
    ASSERT_EQ(DSLplay(ch, 1), 1);
  }
  // Past the loop end at 500, so each channel has jumped back once before it is stopped.
  Render(600);
  auto t0 = std::chrono::steady_clock::now();
  for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(DSLstop(ch), 1);
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // The bound is for the eight stops together; the log check below covers each single one.
  EXPECT_LT(waited, 8 * kStopBudgetMs);
  EXPECT_FALSE(Logged("did not stop in time"));
}

TEST_F(SoundThreads, AWorkerWaitingForAFreeBlockWakesOnStop) {
  WriteFile("Sound/bgm.ogg", EncodeOggVorbis(SteppedTone(), 2, 44100, 0.3f));
  ASSERT_EQ(OpenStreamChannel(0, "Sound\\bgm.ogg"), 1);
  ASSERT_EQ(PlayStreamChannel(0, "Sound\\bgm.ogg", 0, -1, 100, 100), 1);
  // Nothing plays out: the ring fills and the worker waits for a block.
  ASSERT_TRUE(WaitForSoundThreadsIdle(5000));
  StreamChannelPair pair = GetStreamChannel(0);
  // Idle above includes a worker asleep in its write. The ring's 8 * 16384 = 131072 frames are
  // fewer than the file's 132300, so it does fill.
  EXPECT_EQ(pair.sink->FreeBlocks(), 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(StopStreamChannel(0), 1);
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(waited, 1000);
  EXPECT_TRUE(static_cast<OggStream*>(pair.stream)->WorkerGone());
  EXPECT_EQ(GetStreamPosition(0), -1);
  EXPECT_FALSE(pair.sink->IsOpen());
}

TEST_F(SoundThreads, PlayReturnsWhenTheWorkerEndsBeforeAnyBlock) {
  // Nine channels open as a stream, but no ring can be made for them: the
  // worker ends without a block.
  std::string ogg = EncodeOggVorbis(std::vector<int16_t>(9 * 4410, 0), 9, 44100, 0.1f);
  // An encoder that refused nine channels would give an empty file, and the test would then fail
  // for another reason.
  ASSERT_FALSE(ogg.empty());
  WriteFile("Sound/nine.ogg", ogg);
  ASSERT_EQ(OpenStreamChannel(1, "Sound\\nine.ogg"), 1);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(PlayStreamChannel(1, "Sound\\nine.ogg", -1, -1, 100, 100), 0);
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // Play waits for the first block up to this bound; returning sooner shows that the worker's end
  // is noticed too.
  EXPECT_LT(waited, int64_t(kFirstBlockWaitMs));
}

TEST_F(SoundThreads, AStreamedLoopThroughTheHeadlessPullIsSampleExact) {
  std::string ogg = EncodeOggVorbis(SteppedTone(), 2, 44100, 0.3f);
  std::vector<int16_t> ref = DecodeReference(ogg);
  WriteFile("Sound/bgm.ogg", ogg);
  // Before the play call, so the capture starts with frame 0.
  Capture();
  ASSERT_EQ(OpenStreamChannel(0, "Sound\\bgm.ogg"), 1);
  ASSERT_EQ(PlayStreamChannel(0, "Sound\\bgm.ogg", 44100, 88200, 100, 100), 1);
  EXPECT_STREQ(Sound.Channels[0].name, "Sound\\bgm.ogg");
  const int steps = 160;  // 2.56 s
  for (int k = 0; k < steps; ++k) AdvanceSoundOutput(16);
  // 16 ms at 44100 Hz is 705.6 frames, so the fraction must be carried from step to step: 160
  // steps give 112896 frames, while dropping it would give 112800. Multiplying first keeps the
  // division exact.
  ASSERT_EQ(captured_.size(), size_t(steps) * 7056 / 10 * 2);
  for (size_t frame = 0; frame < captured_.size() / 2; ++frame) {
    size_t src = frame < 88200 ? frame : 44100 + (frame - 88200) % 44100;
    ASSERT_EQ(captured_[2 * frame], ref[2 * src]) << frame;
    ASSERT_EQ(captured_[2 * frame + 1], ref[2 * src + 1]) << frame;
  }
  // The position follows the track: back by a second at the loop end.
  EXPECT_EQ(GetStreamPosition(0), 44100 + (int32_t(captured_.size() / 2) - 88200));
  EXPECT_EQ(StopStreamChannel(0), 1);
  EXPECT_EQ(CloseStreamChannel(0), 1);
  EXPECT_EQ(CloseStreamChannel(0), 0);
}

}  // namespace
}  // namespace sound_test
