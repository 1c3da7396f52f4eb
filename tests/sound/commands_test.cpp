// The sound and music commands and the voices: the name search and play
// cascade as one table, records, volumes and masters, the music record and
// state, the BGM level switch, system voices with fixed random draws, and
// the script commands' checks.
#include "progress/progress_state.h"
#include "script/operands.h"
#include "script/random.h"
#include "script/reg_commands.h"
#include "script/registers.h"
#include "script/vm.h"
#include "sound/sound_commands.h"
#include "sound/sound_handlers.h"
#include "sound/voices.h"
#include "sound_fixture.h"
#include "support/operands.h"

namespace sound_test {
namespace {

class SoundCommands : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ResetProgressState();
    std::memset(RegisterFile, 0, sizeof RegisterFile);
  }
  void TearDown() override {
    ResetProgressState();
    SoundTest::TearDown();
  }
  static const std::string& OggFile() {
    static const std::string ogg = EncodeOggVorbis(Sine(44100, 2, 44100, 440.0, 8000.0), 2, 44100, 0.2f);
    return ogg;
  }
  void Catalogue(int place, int32_t key, const char* name) {
    FileCatalogueEntry& e = Progress.FileCatalogue[place];
    e.storedKey = key + 1;
    std::snprintf(e.name, sizeof e.name, "%s", name);
  }
  static bool Plays(int32_t channel) {
    uint32_t status = 0;
    return DSLgetStatus(channel, &status) == 1 && status == kChannelPlaying;
  }
  // The level of each side of the next frames, in dB against full scale x a.
  static std::pair<double, double> Levels(double amplitude, uint32_t frames = 441) {
    std::vector<int16_t> out = Render(frames);
    return {Db(Rms(out, 0, 0, frames) / amplitude), Db(Rms(out, 1, 0, frames) / amplitude)};
  }
};

TEST_F(SoundCommands, NameSearchAndCascade) {
  const std::string wav = Wav(1, 44100, Dc(4410, 1, 10000));
  const std::string junkOgg = std::string("OggS") + std::string(200, 'j');
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    const char* name;
    int32_t level;  // of the name's class
    int result;
    const char* recorded;
    int32_t recordFormat;
    bool plays;
  };
  const Case cases[] = {
      {"a WAV in Sound", {{"Sound/SEok.WAV", wav}}, "SEok", 4, 3, "Sound\\SEok.WAV", 3, true},
      {"an ogg besides is decoded whole", {{"Sound/SEok.WAV", wav}, {"Sound/SEok.ogg", OggFile()}}, "SEok", 4, 3,
       "Sound\\SEok.ogg", 3, true},
      {"an extension that does not exist is replaced", {{"Sound/SEok.WAV", wav}}, "SEok.mp3", 4, 3,
       "Sound\\SEok.WAV", 3, true},
      {"level 3 and an own ogg: found, not played", {{"Sound/SEok.ogg", OggFile()}}, "SEok.ogg", 3, 4,
       "Sound\\SEok.ogg", 4, false},
      {"level 3 passes the ogg by", {{"Sound/SEok.WAV", wav}, {"Sound/SEok.ogg", OggFile()}}, "SEok", 3, 3,
       "Sound\\SEok.WAV", 3, true},
      {"nothing found", {}, "SEnone", 4, 0, "", 0, false},
      {"MID falls through DA to nothing", {{"Sound/SEmid.MID", "x"}}, "SEmid", 4, 0, "Sound\\SEmid.", 0, false},
      {"level 0 records and plays nothing", {{"Sound/SEok.WAV", wav}}, "SEok", 0, 3, "Sound\\SEok.WAV", 3, false},
      {"a folder part: no Sound first", {{"SE/SEx.WAV", wav}, {"Sound/SE/SEx.WAV", wav}}, "SE\\SEx", 4, 3,
       "SE\\SEx.WAV", 3, true},
      {"an undecodable ogg falls to the WAV", {{"Sound/SEbad.ogg", junkOgg}, {"Sound/SEbad.WAV", wav}}, "SEbad", 4, 3,
       "Sound\\SEbad.WAV", 3, true},
      {"and without a WAV to nothing", {{"Sound/SEbad.ogg", junkOgg}}, "SEbad", 4, 0, "Sound\\SEbad.", 0, false},
      {"a voice takes the voice level", {{"Sound/01_00012.WAV", wav}, {"Sound/01_00012.ogg", OggFile()}},
       "01_00012", 3, 3, "Sound\\01_00012.WAV", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(dir_ / "Sound", ec);
    fs::remove_all(dir_ / "SE", ec);
    for (const auto& f : c.files) WriteFile(f.first, f.second);
    const int32_t cls = SoundClassOfName(c.name);
    SoundFormatLevel[kSoundClassVoice] = SoundFormatLevel[kSoundClassSe] = 4;
    SoundFormatLevel[cls] = c.level;
    StopSoundChannel(3);
    DSLreleaseAll();
    ClearLog();
    EXPECT_EQ(PlaySoundFile(c.name, 3, -1, -1, 100, 100), c.result);
    const PcmChannelRecord& rec = Sound.PcmChannels[3];
    EXPECT_STREQ(rec.name, c.recorded);
    EXPECT_EQ(rec.format, c.recordFormat);
    EXPECT_EQ(Plays(3), c.plays);
    if (c.result == 0 && c.files.empty()) {
      EXPECT_TRUE(Logged(std::string("Sound Load Error:[") + c.name + "]"));
    }
    if (c.plays && c.level > 0) {
      EXPECT_EQ(rec.params[rec.format].volL, 100);
    }
  }
}

TEST_F(SoundCommands, ClassesByTheFileNamePart) {
  EXPECT_EQ(SoundClassOfName("SEok"), kSoundClassSe);
  EXPECT_EQ(SoundClassOfName("se_door"), kSoundClassSe);
  EXPECT_EQ(SoundClassOfName("Voice\\sEx"), kSoundClassSe);
  EXPECT_EQ(SoundClassOfName("SE\\01_00012"), kSoundClassVoice);
  EXPECT_EQ(SoundClassOfName("01_00012"), kSoundClassVoice);
  EXPECT_EQ(SoundClassOfName(nullptr), kSoundClassVoice);
}

TEST_F(SoundCommands, VolumesFollowTheMastersAndTheRecord) {
  WriteFile("Sound/SEdc.WAV", Wav(1, 44100, Dc(44100, 1, 30000)));
  ASSERT_EQ(PlaySoundFile("SEdc", 5, 0, -1, 80, 100), 3);
  auto l = Levels(30000);
  EXPECT_NEAR(l.first, -20, 0.1);  // volume max(80, 100), pan 20: the left side 20 dB down
  EXPECT_NEAR(l.second, 0, 0.1);
  // 50 % of 80, 100: 40, 50 (before the masters), not stored.
  SetChannelVolume(5, 50, 50, 1);
  l = Levels(30000);
  EXPECT_NEAR(l.first, -60, 0.1);
  EXPECT_NEAR(l.second, -50, 0.1);
  EXPECT_EQ(Sound.PcmChannels[5].params[3].volL, 80);
  SetChannelVolume(5, 50, 50, static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(Sound.PcmChannels[5].params[3].volL, 40);
  EXPECT_EQ(Sound.PcmChannels[5].params[3].volR, 50);
  // The SE masters reach every SE channel through its stored volumes.
  SetSeMasterVolume(50, 100);
  EXPECT_EQ(MasterVolume[2], 50);
  l = Levels(30000);
  EXPECT_NEAR(l.first, -80, 0.15);  // L = 50 x 40 / 100 = 20, R = 50: volume -50 dB, pan 30
  EXPECT_NEAR(l.second, -50, 0.1);
  // Voice masters leave an SE alone.
  SetVoiceMasterVolume(0, 0);
  l = Levels(30000);
  EXPECT_NEAR(l.second, -50, 0.1);
}

TEST_F(SoundCommands, PcmStopAndPositions) {
  WriteFile("Sound/SEdc.WAV", Wav(1, 44100, Dc(44100, 1, 1000)));
  for (int32_t ch : {0, 1, 2}) ASSERT_EQ(PlaySoundFile("SEdc", ch, 0, -1, 100, 100), 3);
  Render(100);
  RegisterFile[200] = 7;
  Operands().Int(1).Int(200).Run(RunPcmGetPos);
  EXPECT_EQ(RegisterFile[200], 100);
  Operands().Int(-3).Run(RunPcmStop);  // all but channel 1
  EXPECT_FALSE(Plays(0));
  EXPECT_TRUE(Plays(1));
  EXPECT_FALSE(Plays(2));
  Operands().Int(0).Int(200).Run(RunPcmGetPos);
  EXPECT_EQ(RegisterFile[200], -1);  // nothing recorded
  Operands().Int(-1).Run(RunPcmStop);
  EXPECT_FALSE(Plays(1));
  // A channel outside the table is none: nothing played, position -1.
  ClearLog();
  EXPECT_EQ(PlaySoundFile("SEdc", -1, -1, -1, 100, 100), 0);
  EXPECT_EQ(PlaySoundFile("SEdc", 32, -1, -1, 100, 100), 0);
  EXPECT_TRUE(Logged("channel -1 is none"));
  Operands().Int(40).Int(200).Run(RunPcmGetPos);
  EXPECT_EQ(RegisterFile[200], -1);
  Operands().Int(0).Int(5000).Run(RunPcmGetPos);  // a register outside the file: nothing written
  EXPECT_TRUE(Logged("5000"));
}

TEST_F(SoundCommands, MusicRecordStateAndTheSameTrack) {
  WriteFile("Sound/track.ogg", OggFile());
  Catalogue(0, 7, "Sound\\track");
  EXPECT_EQ(PlayMusic("track", 0, 0, 0, 100, 100), 4);
  const MusicStateRecord& m = MusicState;
  EXPECT_EQ(std::vector<int32_t>({m.key, m.format, m.channel, m.loopStart, m.loopEnd, m.volL, m.volR}),
            std::vector<int32_t>({8, 4, 0, 0, 0, 100, 100}));
  EXPECT_STREQ(MusicRecord.name, "Sound\\track.ogg");
  OggStreamBase* stream = GetStreamChannel(0).stream;
  ASSERT_NE(stream, nullptr);
  // The same track again: nothing restarts, the settings are recorded.
  EXPECT_EQ(PlayMusic("track", 0, 0, 0, 60, 70), 4);
  EXPECT_EQ(GetStreamChannel(0).stream, stream);
  EXPECT_EQ(stream->GetState(), 1);
  EXPECT_EQ(MusicRecord.params[4].volL, 60);
  EXPECT_EQ(MusicState.volR, 70);
  EXPECT_EQ(MusicChannel(), 0);
  // MGetPos by the music format.
  RegisterFile[300] = 5;
  Operands().Int(0).Int(300).Run(RunMGetPos);
  EXPECT_EQ(RegisterFile[300], 0);
  EXPECT_EQ(StopMusic(0), 4);
  EXPECT_EQ(MusicRecord.name[0], '\0');
  EXPECT_EQ(MusicState.key, 0);
  EXPECT_EQ(stream->GetState(), 0);
  // Not in the catalogue: the record is written, the state stays empty.
  EXPECT_EQ(PlayMusic("track", 1, -1, -1, 100, 100), 4);
  Progress.FileCatalogue[0].storedKey = 0;
  EXPECT_EQ(PlayMusic("track", 1, -1, -1, 100, 100), 4);  // same file: nothing restarts
  EXPECT_EQ(MusicState.key, 0);
  EXPECT_EQ(PlayMusic(nullptr, 1, 0, 0, 100, 100), 0);
}

TEST_F(SoundCommands, MLoadThenMLPlay) {
  WriteFile("Sound/track.ogg", OggFile());
  Operands().Int(2).Str("track").Run(RunMLoad);
  EXPECT_EQ(MusicRecord.format, 4);
  EXPECT_EQ(MusicRecord.params[4].channel, 2);
  auto* stream = static_cast<OggStream*>(GetStreamChannel(2).stream);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->LoopStart(), -1);
  EXPECT_EQ(stream->LoopEnd(), 44100);  // the track's end
  EXPECT_EQ(stream->GetState(), 0);     // loaded, not playing
  Operands().Int(2).Str("track").Int(100).Int(2000).Int(100).Int(100).Run(RunMLPlay);
  EXPECT_EQ(stream->LoopStart(), 100);
  EXPECT_EQ(stream->LoopEnd(), 2000);
  EXPECT_EQ(stream->GetState(), 1);
  EXPECT_EQ(GetStreamChannel(2).stream, stream);  // the stream MLoad opened
}

TEST_F(SoundCommands, BgmLevelSwitchKeepsTheTrackSettings) {
  WriteFile("Sound/track.ogg", OggFile());
  WriteFile("Sound/track.WAV", Wav(2, 44100, Dc(44100, 2, 30000)));
  Catalogue(0, 3, "Sound\\track");
  ASSERT_EQ(PlayMusic("track", 2, 0, -1, 80, 60), 4);
  // Config mode 1 with the BGM level going to 3: the WAV on the same channel
  // with the same volumes, and the record moves to format 3.
  RegisterFile[101] = 4;
  RegisterFile[102] = 4;
  RegisterFile[103] = 3;
  Operands().Int(1).Int(100).Int(101).Int(102).Int(103).Run(RunConfig);
  EXPECT_EQ(SoundFormatLevel[kSoundClassBgm], 3);
  EXPECT_STREQ(MusicRecord.name, "Sound\\track.WAV");
  EXPECT_EQ(MusicRecord.format, 3);
  EXPECT_EQ(MusicRecord.params[3].channel, 2);
  EXPECT_EQ(MusicRecord.params[3].volL, 80);
  EXPECT_EQ(MusicRecord.params[4].channel, 0);
  EXPECT_EQ(MusicState.format, 3);
  EXPECT_EQ(MusicState.key, 4);
  EXPECT_TRUE(Plays(2));
  EXPECT_EQ(GetStreamChannel(2).stream, nullptr);  // the stream gave way to the buffer
  auto l = Levels(30000);
  EXPECT_NEAR(l.first, -20, 0.1);
  EXPECT_NEAR(l.second, -40, 0.1);  // volume max(80, 60): -20 dB; pan -20 takes 20 more from the right
  // MVol and MStop reach it.
  Operands().Int(2).Int(100).Int(100).Int(0).Run(RunMVol);
  l = Levels(30000);
  EXPECT_NEAR(l.first, 0, 0.1);
  EXPECT_NEAR(l.second, 0, 0.1);
  Operands().Int(2).Run(RunMStop);
  EXPECT_FALSE(Plays(2));
  // Mode 0 reads the levels into the cells.
  RegisterFile[101] = RegisterFile[102] = RegisterFile[103] = -1;
  Operands().Int(0).Int(100).Int(101).Int(102).Int(103).Run(RunConfig);
  EXPECT_EQ(RegisterFile[101], 4);
  EXPECT_EQ(RegisterFile[103], 3);
}

TEST_F(SoundCommands, ConfigModeTwoRestartsTheAmbientSound) {
  WriteFile("Sound/SEwind.WAV", Wav(1, 44100, Dc(44100, 1, 1000)));
  PackTextIntoRegisters(kAmbientNameRegister, 5, "SEwind");
  RegisterFile[45] = 6;
  RegisterFile[46] = 0;
  RegisterFile[47] = -1;
  RegisterFile[48] = RegisterFile[49] = 100;
  RegisterFile[101] = RegisterFile[102] = RegisterFile[103] = 4;
  Operands().Int(2).Int(100).Int(101).Int(102).Int(103).Run(RunConfig);
  EXPECT_TRUE(Plays(6));
  EXPECT_STREQ(Sound.PcmChannels[6].name, "Sound\\SEwind.WAV");
  // SE level 0: the ambient sound stops and does not start again.
  RegisterFile[102] = 0;
  Operands().Int(1).Int(100).Int(101).Int(102).Int(103).Run(RunConfig);
  EXPECT_FALSE(Plays(6));
  // A name that fills all five registers is read no further than 19 bytes.
  for (int r = 40; r < 45; ++r) RegisterFile[r] = 0x41414141;
  RegisterFile[102] = 4;
  ClearLog();
  Operands().Int(1).Int(100).Int(101).Int(102).Int(103).Run(RunConfig);
  EXPECT_TRUE(Logged("Sound Load Error:[AAAAAAAAAAAAAAAAAAA]"));
}

TEST_F(SoundCommands, SystemVoicesPickByWeight) {
  WriteFile("Sound/SEv1.WAV", Wav(1, 44100, Dc(100, 1, 100)));
  WriteFile("Sound/SEv2.WAV", Wav(1, 44100, Dc(100, 1, 100)));
  SetSysVoice(3, 1, 1, 1, "SEv1");
  SetSysVoice(3, 2, 3, 1, "SEv2");
  // Seeds whose next RandomA(4) is 0, 1, 2 and 3, found by trying.
  uint32_t seeds[4];
  bool have[4] = {};
  for (uint32_t s = 1; !(have[0] && have[1] && have[2] && have[3]); ++s) {
    RandomAState = s;
    uint32_t r = RandomA(4);
    if (!have[r]) seeds[r] = s, have[r] = true;
  }
  const int32_t expected[4] = {1, 2, 2, 2};
  for (int r = 0; r < 4; ++r) {
    RandomAState = seeds[r];
    EXPECT_EQ(PlaySystemVoice(7, 3, -1), expected[r]) << r;
  }
  EXPECT_EQ(PlaySystemVoice(7, 3, kSysVoiceGroupLast), 2);
  EXPECT_EQ(PlaySystemVoice(7, 9, kSysVoiceAllLast), 0);  // group 9 has no entries, but -3 is any group's
  EXPECT_TRUE(IsSystemVoiceBusy(0));
  // A variant not to be picked at random still plays when named.
  SetSysVoice(4, 5, 10, 0, "SEv1");
  EXPECT_EQ(PlaySystemVoice(7, 4, -1), 0);
  EXPECT_EQ(PlaySystemVoice(7, 4, 5), 5);
  EXPECT_EQ(PlaySystemVoice(7, 4, kSysVoiceAllLast), 5);
  // Out-of-range entries change nothing; a missing file plays nothing and
  // keeps the last picks.
  SetSysVoice(0, 1, 1, 1, "SEv1");
  SetSysVoice(3, 16, 1, 1, "SEv1");
  EXPECT_EQ(Sound.SysVoiceTable[0][1].weight, 0);
  SetSysVoice(5, 1, 1, 1, "SEmissing");
  EXPECT_EQ(PlaySystemVoice(7, 5, 1), 0);
  EXPECT_EQ(Sound.SysVoiceTable[0][0].lastPick, 5);
  EXPECT_EQ(PlaySystemVoice(7, 256, 1), 0);
  Operands().Int(0).Run(RunSysVoice);
  EXPECT_EQ(Sound.SysVoiceTable[3][2].weight, 0);
}

TEST_F(SoundCommands, VoiceTablesAndTheirChecks) {
  Operands().Int(3).Int(12).Int(0x85).Int(-1).Int(0x112233).Int(7).Int(8).Str("Hanako").Str("Ruby").Run(RunVoiceChrSet);
  EXPECT_EQ(VoiceChrRecord[3].voiceFlag, 12);
  EXPECT_STREQ(VoiceChrRecord[3].names[1], "Ruby");
  Operands().Int(200).Int(3).Int(3).Run(RunVoiceChrGet);
  EXPECT_EQ(RegisterFile[200], 0x112233);  // item 3: style 1
  Operands().Int(210).Int(3).Int(16).Run(RunVoiceChrGet);
  char name[33] = {};
  std::memcpy(name, &RegisterFile[210], 32);
  EXPECT_STREQ(name, "Hanako");
  RegisterFile[4995] = 77;
  Operands().Int(4995).Int(3).Int(16).Run(RunVoiceChrGet);  // eight registers do not fit
  EXPECT_EQ(RegisterFile[4995], 77);
  // Characters outside 0..127 are ignored; names stay within 31 bytes.
  ClearLog();
  Operands().Int(128).Int(1).Run(RunVoiceChrSet);
  Operands().Int(-1).Int(1).Run(RunVoiceChrSet);
  EXPECT_TRUE(Logged("VoiceChrRecord"));
  Operands().Int(4).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0).Str(std::string(40, 'n')).Run(RunVoiceChrSet);
  EXPECT_EQ(std::strlen(VoiceChrRecord[4].names[0]), 31u);
  // SEKWaitSet: any other op reads the options; the channels left out are none.
  VoiceWaitOptions = 3;
  Operands().Int(5).Int(12).Run(RunSEKWaitSet);
  EXPECT_EQ(RegisterFile[12], 3);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(VoiceTrackTable[t], -1);
  Operands().Int(19).Int(0).Int(10).Int(11).Run(RunSEKWaitSet);  // division by 0 is defined
  EXPECT_EQ(VoiceTrackTable[1], 11);
  EXPECT_EQ(VoiceTrackTable[2], -1);
  Operands().Int(0).Int(1).Int(10).Run(RunSEKWaitSet);
  EXPECT_EQ(VoiceWaitOptions, 1);
  Operands().Str("a").Str("b").Int(5).Int(6).Int(7).Int(8).Run(RunVoiceInit);
  EXPECT_EQ(VoiceTrackObjects[3], 8);
}

TEST_F(SoundCommands, VoiceBusyFollowsThePageAndItsTracks) {
  WriteFile("Sound/01_00001.WAV", Wav(1, 44100, Dc(44100, 1, 100)));
  ASSERT_EQ(PlaySoundFile("01_00001", 10, -1, -1, 100, 100), 3);
  VoiceTrackTable[0] = -1;  // no channel: silent, never an index
  VoiceTrackTable[1] = 10;
  VoiceWaitOptions = kVoiceWaitRead;  // unread pages do not wait
  Progress.CurrentPageRead = 0;
  EXPECT_EQ(IsVoiceBusy(-1), 0);
  VoiceWaitOptions = kVoiceWaitUnread;
  EXPECT_EQ(IsVoiceBusy(-1), 1);
  EXPECT_EQ(IsVoiceBusy(0), 0);
  EXPECT_EQ(IsVoiceBusy(1), 1);
  EXPECT_EQ(IsVoiceBusy(7), 0);
  Progress.CurrentPageRead = 1;
  EXPECT_EQ(IsVoiceBusy(-1), 0);
  // \Voice( with a track without a channel stops and plays nothing.
  EXPECT_EQ(StopSoundChannel(VoiceTrackTable[0]), 0);
  EXPECT_EQ(PlaySoundFile("01_00001", VoiceTrackTable[0], -1, -1, 100, 100), 0);
}

}  // namespace
}  // namespace sound_test
