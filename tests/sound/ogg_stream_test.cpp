// OggStream over a file encoded in the test: the worker's seamless loop
// held against a reference decode, the end with its silent blocks, broken
// files, loop-point rules, the memory source and whole-file decoding.
#include <atomic>

#include "sound_fixture.h"

namespace sound_test {
namespace {

// A sink that keeps what it is given. After `blockLimit` blocks a write
// waits until the producer is interrupted (a command was sent).
class RecordingSink : public StreamSinkBase {
 public:
  struct Block {
    uint32_t bytes;
    int32_t position, jumpOffset, jumpTarget;
    bool silent;
  };
  int Open(void*, const StreamFormat& f) override {
    std::lock_guard<std::mutex> lock(m);
    format = f;
    ++opened;
    return openResult;
  }
  int Close() override {
    std::lock_guard<std::mutex> lock(m);
    ++closed;
    // Wakes WaitBlocksOrEnd when the stream finishes short of its count. A writer held at
    // blockLimit stays held, since its condition does not look at closed.
    cv.notify_all();
    return 1;
  }
  int WriteBlock(const void* d, uint32_t bytes, int32_t position, int32_t jumpOffset, int32_t jumpTarget) override {
    std::unique_lock<std::mutex> lock(m);
    // The flag is tested together with the limit, so an interrupt sent before the producer gets
    // here is not lost. It wins even when there is room: that one write is refused, its bytes are
    // not recorded, and clearing the flag lets a later write through.
    cv.wait(lock, [&] { return blocks.size() < blockLimit || interrupted; });
    if (interrupted) {
      interrupted = false;
      return kSinkWriteInterrupted;
    }
    const uint8_t* p = static_cast<const uint8_t*>(d);
    bool silent = true;
    // Stops at the first non-zero byte; a block of length zero counts as silent.
    for (uint32_t i = 0; i < bytes && silent; ++i) silent = p[i] == 0;
    blocks.push_back(Block{bytes, position, jumpOffset, jumpTarget, silent});
    data.insert(data.end(), p, p + bytes);
    cv.notify_all();
    return 1;
  }
  int Stop() override {
    std::lock_guard<std::mutex> lock(m);
    ++stops;
    return 1;
  }
  int Pause() override { return 0; }
  int Resume() override { return 0; }
  int SetVolume(int32_t, int32_t) override { return 0; }
  int BlockCount() override { return 8; }
  int32_t RingFrame(int32_t) override { return 0; }
  int SetLength(int32_t samples) override {
    length = samples;
    return 1;
  }
  int SetTrackLoop(int32_t s, int32_t e) override {
    trackLoop[0] = s;
    trackLoop[1] = e;
    return 1;
  }
  int SetChannelLoop(int32_t, int32_t) override { return 1; }
  void InterruptWrite() override {
    std::lock_guard<std::mutex> lock(m);
    interrupted = true;
    cv.notify_all();
  }
  bool WaitBlocks(size_t n) {
    std::unique_lock<std::mutex> lock(m);
    // False after 10 s, so a stuck worker fails the test instead of hanging it.
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return blocks.size() >= n; });
  }
  // n blocks, or the producer closed the sink (it ended).
  bool WaitBlocksOrEnd(size_t n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return blocks.size() >= n || closed > 0; });
  }
  std::vector<int16_t> Samples() {
    std::lock_guard<std::mutex> lock(m);
    std::vector<int16_t> v(data.size() / 2);
    std::memcpy(v.data(), data.data(), v.size() * 2);
    return v;
  }

  std::mutex m;
  std::condition_variable cv;
  std::vector<Block> blocks;
  std::vector<uint8_t> data;
  // SIZE_MAX means no limit. It is read under the lock but set without it, so a test sets it
  // before Play starts the worker.
  size_t blockLimit = SIZE_MAX;
  bool interrupted = false;
  int openResult = 1, opened = 0, closed = 0, stops = 0;
  StreamFormat format{};
  int32_t length = 0;
  // -2 tells a pair that was never reported from -1, which the tests use for no loop.
  int32_t trackLoop[2] = {-2, -2};
};

// Collects the stream's events. Record is static to serve as a plain callback and finds its object
// through user; the lock is there because the worker may call it while a test counts.
struct Events {
  std::mutex m;
  std::vector<std::pair<int32_t, int32_t>> seen;
  static int Record(int32_t code, int32_t value, void* user) {
    auto* e = static_cast<Events*>(user);
    std::lock_guard<std::mutex> lock(e->m);
    e->seen.emplace_back(code, value);
    return 0;
  }
  int Count(int32_t code) {
    std::lock_guard<std::mutex> lock(m);
    int n = 0;
    for (auto& s : seen) n += s.first == code;
    return n;
  }
};

class OggStreamTest : public SoundTest {
 protected:
  static const std::string& Fixture() {
    // Encoded on first use and shared by the tests, which copy it before opening or changing it.
    static const std::string ogg = EncodeOggVorbis(SteppedTone(), 2, 44100, 0.3f);
    return ogg;
  }
  static const std::vector<int16_t>& Reference() {
    // Decoded from the encoded bytes, not taken from SteppedTone: Vorbis is lossy, so only two
    // decodes of the same file can match sample for sample.
    static const std::vector<int16_t> ref = DecodeReference(Fixture());
    return ref;
  }
  void Attach(OggStream& s, RecordingSink& sink, Events& events, const std::string& ogg) {
    // OpenImage gets its own heap copy each time, so the shared fixture stays unchanged; the tests
    // never free that block. An ASSERT that fails here leaves Attach but not the calling test.
    ASSERT_EQ(s.OpenImage(HeapCopy(ogg), static_cast<uint32_t>(ogg.size())), 1);
    ASSERT_EQ(s.SetSink(&sink), 1);
    ASSERT_EQ(s.SetCallback(Events::Record, &events), 1);
  }
};

TEST_F(OggStreamTest, LoopRepeatsTheSecondSecondWithoutAGap) {
  const std::vector<int16_t>& ref = Reference();
  ASSERT_EQ(ref.size(), size_t(3 * 44100 * 2));
  OggStream s;
  RecordingSink sink;
  Events events;
  Attach(s, sink, events, Fixture());
  s.SetLoopStart(44100);
  s.SetLoopEnd(88200);
  // The loop has no end, so the limit gives the test a fixed amount: the worker is held in its
  // 41st write until Stop, and exactly 40 blocks, 655360 frames, are recorded. That is the first
  // two seconds and nearly thirteen passes of the section.
  sink.blockLimit = 40;
  ASSERT_EQ(s.Play(), 1);
  ASSERT_TRUE(sink.WaitBlocks(40));
  EXPECT_EQ(s.Stop(), 1);
  EXPECT_EQ(s.GetState(), 0);
  EXPECT_EQ(sink.stops, 1);
  EXPECT_EQ(sink.closed, 1);
  std::vector<int16_t> got = sink.Samples();
  ASSERT_EQ(got.size(), size_t(40) * 16384 * 2);
  // [0, 2 s) of the reference, then [1 s, 2 s) again and again, sample for sample.
  for (size_t frame = 0; frame < got.size() / 2; ++frame) {
    // The end point is exclusive. Output frame 88199 is followed by source frame 44100, and output
    // frame 132300 gives 44100 + 44100 % 44100, the start of the section again.
    size_t src = frame < 88200 ? frame : 44100 + (frame - 88200) % 44100;
    ASSERT_EQ(got[2 * frame], ref[2 * src]) << frame;
    ASSERT_EQ(got[2 * frame + 1], ref[2 * src + 1]) << frame;
  }
  // Each block carries the sample position of its first frame: it jumps
  // back by one second's samples at every pass.
  for (size_t k = 0; k < sink.blocks.size(); ++k) {
    size_t frame = k * 16384;
    // Block 5 starts at 81920 and runs over the loop end; block 6 starts at frame 98304, which is
    // 44100 + 10104 = 54204 in the track.
    int32_t expected = static_cast<int32_t>(frame < 88200 ? frame : 44100 + (frame - 88200) % 44100);
    EXPECT_EQ(sink.blocks[k].position, expected) << k;
  }
  EXPECT_EQ(sink.format.channels, 2u);
  EXPECT_EQ(sink.format.sampleRate, 44100u);
  EXPECT_EQ(sink.format.blockBytes, kStreamBlockBytes);
  EXPECT_EQ(sink.length, 3 * 44100);
}

TEST_F(OggStreamTest, EndsWithNineSilentBlocksAndTheEndEvent) {
  OggStream s;
  RecordingSink sink;
  Events events;
  Attach(s, sink, events, Fixture());
  s.SetLoopStart(-1);
  s.SetLoopEnd(-1);
  EXPECT_EQ(s.LoopEnd(), 3 * 44100);
  ASSERT_EQ(s.Play(), 1);
  // The later reads of blocks take no lock; they depend on the worker having finished.
  ASSERT_TRUE(WaitUntil([&] { return s.WorkerGone(); }));
  EXPECT_EQ(events.Count(kStreamEventEnded), 1);
  ASSERT_GE(sink.blocks.size(), 9u);
  // The ASSERT above keeps this subtraction from wrapping. The 132300 frames fill eight blocks of
  // 16384 and 1228 frames of a ninth.
  size_t dataBlocks = sink.blocks.size() - 9;
  for (size_t k = dataBlocks; k < sink.blocks.size(); ++k) {
    EXPECT_TRUE(sink.blocks[k].silent) << k;
    EXPECT_EQ(sink.blocks[k].bytes, kStreamBlockBytes);
  }
  std::vector<int16_t> got = sink.Samples();
  got.resize(Reference().size());
  EXPECT_EQ(got, Reference());
  EXPECT_EQ(sink.closed, 1);
  EXPECT_EQ(sink.stops, 0);  // drained, not stopped
  // A stream plays once per Open.
  EXPECT_EQ(s.Play(), 0);
}

TEST_F(OggStreamTest, BrokenFilesEndAndNeverHang) {
  std::string truncated = Fixture().substr(0, Fixture().size() * 6 / 10);
  std::string corrupt = Fixture();
  // XOR with a non-zero constant changes each of the 3000 bytes, so none keeps its value by
  // chance.
  for (size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 3000; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
  for (const std::string* image : {&truncated, &corrupt}) {
    for (int32_t loopStart : {-1, 44100}) {
      OggStream s;
      RecordingSink sink;
      Events events;
      Attach(s, sink, events, *image);
      s.SetLoopStart(loopStart);
      s.SetLoopEnd(loopStart < 0 ? -1 : 3 * 44100);
      // Well above what one play of the file needs, so a run without a loop is not held at the
      // limit and can end; a looping one is held here.
      sink.blockLimit = 60;
      ASSERT_EQ(s.Play(), 1);
      // Played once it ends by itself; looping it keeps handing out blocks.
      ASSERT_TRUE(sink.WaitBlocksOrEnd(60));
      if (loopStart < 0) {
        ASSERT_TRUE(WaitUntil([&] { return s.WorkerGone(); }));
        EXPECT_EQ(events.Count(kStreamEventEnded), 1);
      }
      s.Stop();
      EXPECT_TRUE(s.WorkerGone());
    }
  }
  // Bytes that are no Ogg Vorbis stream do not open.
  OggStream bad;
  std::string junk(5000, 'x');
  EXPECT_EQ(bad.OpenImage(HeapCopy(junk), 5000), 0);
}

TEST_F(OggStreamTest, LoopPointRulesAndRefusals) {
  OggStream s;
  RecordingSink sink;
  Events events;
  Attach(s, sink, events, Fixture());
  s.SetLoopEnd(300);
  s.SetLoopStart(500);
  EXPECT_EQ(s.LoopStart(), 500);
  EXPECT_EQ(s.LoopEnd(), 500);  // moved up with the start
  s.SetLoopEnd(-5);
  EXPECT_EQ(s.LoopEnd(), 3 * 44100);  // the total length
  s.SetLoopStart(10000000);
  EXPECT_EQ(s.LoopStart(), 3 * 44100);  // cut to the total
  EXPECT_EQ(sink.trackLoop[0], 3 * 44100);
  // A second Open keeps the first file.
  EXPECT_EQ(s.Open("Sound\\other.ogg", nullptr), 0);
  EXPECT_EQ(s.TotalSamples(), 3 * 44100);
  // No sink or no callback: no play and no thread.
  OggStream lone;
  ASSERT_EQ(lone.OpenImage(HeapCopy(Fixture()), static_cast<uint32_t>(Fixture().size())), 1);
  EXPECT_EQ(lone.Play(), 0);
  EXPECT_TRUE(lone.WorkerGone());
  // A sink but still no callback: one of the two is not enough.
  lone.SetSink(&sink);
  EXPECT_EQ(lone.Play(), 0);
  EXPECT_TRUE(lone.WorkerGone());
}

TEST_F(OggStreamTest, AZeroLengthSectionEndsInsteadOfSpinning) {
  OggStream s;
  RecordingSink sink;
  Events events;
  Attach(s, sink, events, Fixture());
  s.SetLoopStart(44100);
  // Start and end are equal, so each pass would give no frames, and a worker that kept jumping
  // back would never fill another block.
  s.SetLoopEnd(44100);
  ASSERT_EQ(s.Play(), 1);
  ASSERT_TRUE(WaitUntil([&] { return s.WorkerGone(); }));
  EXPECT_EQ(events.Count(kStreamEventEnded), 1);
}

TEST_F(OggStreamTest, MemorySourceStaysInsideTheFile) {
  OggStream s;
  ASSERT_EQ(s.OpenImage(HeapCopy(Fixture()), static_cast<uint32_t>(Fixture().size())), 1);
  const int64_t size = static_cast<int64_t>(Fixture().size());
  EXPECT_EQ(OggStream::SeekInMemory(&s, 100, kVorbisSeekSet), 0);
  EXPECT_EQ(OggStream::TellMemoryPosition(&s), 100);
  EXPECT_EQ(OggStream::SeekInMemory(&s, 1, kVorbisSeekEnd), -1);  // past the end: refused
  // From 100 this would land at -100, and the next offset would overflow the 64-bit sum. A refused
  // seek leaves the position at 100.
  EXPECT_EQ(OggStream::SeekInMemory(&s, -200, kVorbisSeekCur), -1);
  EXPECT_EQ(OggStream::SeekInMemory(&s, INT64_MAX, kVorbisSeekCur), -1);
  EXPECT_EQ(OggStream::TellMemoryPosition(&s), 100);
  // Leaves ten bytes. The read below returns 10, a count of bytes and not of four-byte items, and
  // fits in buf only because it is cut to them.
  EXPECT_EQ(OggStream::SeekInMemory(&s, -10, kVorbisSeekEnd), 0);
  char buf[64];
  // A count whose product overflows reads only what is left.
  EXPECT_EQ(OggStream::ReadFromMemory(buf, SIZE_MAX / 2, 4, &s), 10u);
  EXPECT_EQ(OggStream::TellMemoryPosition(&s), size);
  EXPECT_EQ(OggStream::ReadFromMemory(buf, 1, 64, &s), 0u);
  EXPECT_EQ(OggStream::ReadFromMemory(buf, 1, 64, nullptr), 0u);
  EXPECT_EQ(OggStream::SeekInMemory(nullptr, 0, kVorbisSeekSet), -1);
  EXPECT_EQ(OggStream::SeekInMemory(&s, 0, 7), -1);
}

TEST_F(OggStreamTest, DecodeToChannelGivesTheWholeFile) {
  OggStream s;
  ASSERT_EQ(s.OpenImage(HeapCopy(Fixture()), static_cast<uint32_t>(Fixture().size())), 1);
  s.SetLoopStart(-1);
  s.SetLoopEnd(-1);
  ASSERT_EQ(s.DecodeToChannel(2), 1);
  const SoundChannel& c = Sound.Channels[2];
  EXPECT_EQ(c.format.formatTag, kWaveFormatPcm);
  EXPECT_EQ(c.format.blockAlign, 4);
  EXPECT_EQ(c.pcmBytes, uint32_t(3 * 44100 * 4));
  EXPECT_EQ(c.lengthFrames, 3 * 44100);
  EXPECT_EQ(c.jumpThreshold, -1);
  EXPECT_EQ(c.name[0], '\0');
  ASSERT_EQ(DSLplay(2, 0), 1);
  // Ten frames more than the track, cut off again before the comparison.
  std::vector<int16_t> out = Render(3 * 44100 + 10);
  out.resize(Reference().size());
  EXPECT_EQ(out, Reference());
}

TEST_F(OggStreamTest, ALengthAboveTheBoundMakesNoBuffer) {
  OggStream s;
  ASSERT_EQ(s.OpenImage(HeapCopy(Fixture()), static_cast<uint32_t>(Fixture().size())), 1);
  Sound.StaticDecodeLimit = 1000;
  EXPECT_EQ(s.DecodeToChannel(2), 0);
  EXPECT_TRUE(Logged("DSLloadTable : CreateSoundBuffer  error"));
  EXPECT_EQ(Sound.Channels[2].buffer, 0);
}

TEST_F(OggStreamTest, SixChannelsTakeTheExtensibleFormat) {
  std::vector<int16_t> pcm(4410 * 6, 0);
  std::string ogg = EncodeOggVorbis(pcm, 6, 44100, 0.1f);
  OggStream s;
  ASSERT_EQ(s.OpenImage(HeapCopy(ogg), static_cast<uint32_t>(ogg.size())), 1);
  ASSERT_EQ(s.DecodeToChannel(1), 1);
  const PcmFormat& f = Sound.Channels[1].format;
  EXPECT_EQ(f.formatTag, kWaveFormatExtensible);
  // The size of what follows the basic header: 2 bytes of valid bits, 4 of mask and 16 of
  // sub-format.
  EXPECT_EQ(f.cbSize, 22);
  EXPECT_EQ(f.channelMask, 0x3Fu);
  EXPECT_EQ(f.validBitsPerSample, 16);
  EXPECT_EQ(f.blockAlign, 12);
  EXPECT_EQ(std::memcmp(f.subFormat, kPcmSubFormat, 16), 0);
  // Vorbis gives 5.1 as front left, centre, front right, back left, back
  // right, low frequency; the buffer holds them in the mask's order.
  int16_t frame[6] = {1, 2, 3, 4, 5, 6};
  ReorderVorbisChannels(frame, 1, 6);
  EXPECT_EQ(std::vector<int16_t>(frame, frame + 6), std::vector<int16_t>({1, 3, 2, 6, 4, 5}));
  // Three and eight channels, like the six above, take one bit each from the lowest up.
  EXPECT_EQ(VorbisChannelMask(3), 0x7u);
  EXPECT_EQ(VorbisChannelMask(8), 0xFFu);
}

}  // namespace
}  // namespace sound_test
