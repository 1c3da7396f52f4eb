// The music record: which file IMPlay finds, what it records, IMStop.
#include <string>

#include "progress/music_state.h"
#include "progress/progress_commands.h"
#include "progress_fixture.h"

namespace {

// Checks how a play command finds a music file from a bare or partial name, what it writes into
// the file record and the state, and what a stop or a failed play leaves behind. The fixture
// writes dummy files, gives some of them catalogue keys and plays through the script commands
// themselves. The record, the state, the catalogue and the format level are globals, so within a
// test the order of the calls decides the result.
class MusicRecordTest : public SaveFolderTest {
 protected:
  void SetUp() override {
    SaveFolderTest::SetUp();
    // Only the names matter: nothing is decoded or played.
    for (const char* f : {"Sound/track.ogg", "Sound/track.WAV", "Sound/song.mp3", "Sound/tune.MID",
                          "Sound/bgm1.ogg", "Sound/bgm10.ogg", "Sound/old.DA", "BGM/t.ogg"})
      WriteBytes(game_ / f, Bytes{'x'});
    // The state carries the catalogue key plus one: track under 6 is expected as 7, bgm1 under 8
    // as 9. bgm10 is entered before bgm1, so a match on the beginning of a name would give bgm1
    // the wrong key, 8.
    Catalogue(7, "Sound\\bgm10.ogg");
    Catalogue(6, "Sound\\track");
    Catalogue(8, "Sound\\bgm1");
    Catalogue(9, "bgm\\T.ogg");
  }
  void Catalogue(int32_t key, const char* name) { Operands().Int(key).Str(name).Run(RunIFileSet); }
  void Play(const char* name, int32_t channel = 0) {
    Operands().Int(channel).Str(name).Int(0).Int(0).Int(100).Int(100).Run(RunIMPlay);
  }
  static std::vector<int32_t> State() {
    const MusicStateRecord& m = MusicState;
    return {m.key, m.format, m.channel, m.loopStart, m.loopEnd, m.volL, m.volR};
  }
};

TEST_F(MusicRecordTest, FindsAndRecords) {
  struct Case {
    const char* what;
    int32_t level;
    const char* name;
    std::vector<int32_t> state;
    const char* recorded;  // the MusicRecord's name afterwards
    int32_t format;
  } cases[] = {
      {"bare name, ogg in Sound", 4, "track", {7, 4, 0, 0, 0, 100, 100}, "Sound\\track.ogg", 4},
      {"level 3 takes the WAV", 3, "track", {7, 3, 0, 0, 0, 100, 100}, "Sound\\track.WAV", 3},
      {"an own extension that exists", 4, "track.WAV", {7, 3, 0, 0, 0, 100, 100}, "Sound\\track.WAV", 3},
      {"not bgm10's key", 4, "bgm1", {9, 4, 0, 0, 0, 100, 100}, "Sound\\bgm1.ogg", 4},
      {"a folder part: no Sound", 4, "BGM\\t", {10, 4, 0, 0, 0, 100, 100}, "BGM\\t.ogg", 4},
      {"MID is recorded as DA", 4, "tune", {0, 0, 0, 0, 0, 0, 0}, "Sound\\tune.DA", 1},
      {"DA is recorded without extension", 4, "old.DA", {0, 0, 0, 0, 0, 0, 0}, "Sound\\old.", 0},
  };
  for (const Case& c : cases) {
    ResetMusicRecord();
    SoundFormatLevel[kSoundClassBgm] = c.level;
    Play(c.name);
    EXPECT_EQ(State(), c.state) << c.what;
    EXPECT_STREQ(MusicRecord.name, c.recorded) << c.what;
    EXPECT_EQ(MusicRecord.format, c.format) << c.what;
    // The volumes are kept per format, indexed by the recorded one: for tune, a MID recorded as
    // DA, that is params[1].
    EXPECT_EQ(MusicRecord.params[c.format].volR, 100) << c.what;
  }
}

TEST_F(MusicRecordTest, NothingRecordedForUnknownOrMissingFiles) {
  Play("track", 3);
  // Taken after a play that worked, on channel 3 with volume 100, so a failed call that stored its
  // channel 1 or volume 50 would show.
  const MusicTrackRecord before = MusicRecord;
  const std::vector<int32_t> state = State();
  EXPECT_EQ(RecordMusicState("song.mp3", 1, 0, 0, 50, 50), 0);  // exists, but no music format
  log_.clear();
  EXPECT_EQ(RecordMusicState("missing", 1, 0, 0, 50, 50), 0);
  EXPECT_TRUE(Logged("Sound Load Error:[missing]"));
  log_.clear();
  EXPECT_EQ(RecordMusicState("", 1, 0, 0, 50, 50), 0);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(memcmp(&before, &MusicRecord, sizeof before), 0);
  EXPECT_EQ(State(), state);
  EXPECT_EQ(MusicState.channel, 3);
}

TEST_F(MusicRecordTest, StopClearsTheStateAndKeepsTheFile) {
  Play("track");
  Operands().Int(5).Run(RunIMStop);
  EXPECT_EQ(State(), std::vector<int32_t>(7, 0));
  EXPECT_STREQ(MusicRecord.name, "Sound\\track.ogg");
  // The result is still the format of the recorded ogg, although the stop has already cleared the
  // state.
  EXPECT_EQ(ClearMusicState(), 4);
  // A file that is not in the catalogue records the file but no state.
  Operands().Int(6).Run(RunIFileReset);
  Play("track");
  EXPECT_EQ(State(), std::vector<int32_t>(7, 0));
  EXPECT_EQ(MusicRecord.format, 4);
}

}  // namespace
