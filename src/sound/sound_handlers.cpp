// The run handlers of the sound commands. Each takes all its operands, then
// does nothing during a page replay in the replay's context.
#include "sound/sound_handlers.h"

#include "movie/movie.h"
#include "script/operands.h"
#include "script/registers.h"
#include "sound/channels.h"
#include "sound/sound.h"
#include "sound/sound_commands.h"
#include "sound/stream_sink.h"

namespace {

// A register named by a script as a cell: out of range, a cell that reads 0
// and keeps nothing.
int32_t* RegisterCell(int32_t index, int32_t* dummy) {
  *dummy = 0;
  if (index >= 0 && index < kRegisterCount) return &RegisterFile[index];
  LogBadRegister(index);
  return dummy;
}

}  // namespace

// Tears down in the reverse order of set-up: movies, then streams, then the device.
void RunSndInit(OperandCursor*) {
  if (ReplayGuard()) return;
  ReleaseAllMovies();
  ShutdownStreamLibrary();
  DSLrelease();
  // Cleared before DSLcreate, so a device that fails to open leaves it 0. Streams and movies are
  // set up again in either case.
  SoundLayerReady = 0;
  if (DSLcreate(kPrimaryFormat44kStereo16)) SoundLayerReady = 1;
  InitStreamLibrary();
  InitMovies();
}

void RunConfig(OperandCursor* cursor) {
  int32_t mode = 0, reg = -1, regVoice = -1, regSe = -1, regBgm = -1;
  cursor = GetNumberParam(cursor, &mode);
  // Read only to move the cursor on to the next operand; its value is not used.
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &regVoice);
  cursor = GetNumberParam(cursor, &regSe);
  cursor = GetNumberParam(cursor, &regBgm);
  if (ReplayGuard()) return;
  // One cell for each reference, so that classes with bad register numbers do not share a value.
  // Outside mode 0 such a cell reads 0, which sets that class's level to 0.
  int32_t dummies[3];
  ConfigureSoundLevels(mode, nullptr, RegisterCell(regVoice, &dummies[0]), RegisterCell(regSe, &dummies[1]),
                       RegisterCell(regBgm, &dummies[2]));
}

namespace {

// Starting values: channel 0, no loop and full volume on both sides.
struct PlayOperands {
  int32_t channel = 0, loopStart = -1, loopEnd = -1, volL = 100, volR = 100;
  char file[kSoundNameSize] = "";
};

OperandCursor* TakePlayOperands(OperandCursor* cursor, PlayOperands* o) {
  cursor = GetNumberParam(cursor, &o->channel);
  cursor = GetStringParam(cursor, o->file, sizeof o->file);
  cursor = GetNumberParam(cursor, &o->loopStart);
  cursor = GetNumberParam(cursor, &o->loopEnd);
  cursor = GetNumberParam(cursor, &o->volL);
  cursor = GetNumberParam(cursor, &o->volR);
  return cursor;
}

// PcmGetPos and MGetPos: the position by a format code into a register.
void WritePosition(int32_t format, int32_t channel, int32_t reg) {
  // A negative register number asks for no result.
  if (reg < 0) return;
  // A bad channel is treated like a silent one, so the script reads -1 and no position is asked
  // for.
  if (!SoundChannelInRange(channel, "GetPos")) format = kSoundFormatNone;
  switch (format) {
    case kSoundFormatNone: SetRegister(reg, -1); break;
    case kSoundFormatWav: SetRegister(reg, DSLgetPosition(channel)); break;
    case kSoundFormatOgg: SetRegister(reg, GetStreamPosition(channel)); break;
    default: break;  // DA and MID never play
  }
}

void TakeVolumeOperands(OperandCursor* cursor, int32_t* channel, int32_t* volL, int32_t* volR, int32_t* mode) {
  cursor = GetNumberParam(cursor, channel);
  cursor = GetNumberParam(cursor, volL);
  cursor = GetNumberParam(cursor, volR);
  GetNumberParam(cursor, mode);
}

void TakeMasterOperands(OperandCursor* cursor, int32_t* left, int32_t* right) {
  cursor = GetNumberParam(cursor, left);
  GetNumberParam(cursor, right);
}

}  // namespace

void RunPcmPlay(OperandCursor* cursor) {
  PlayOperands o;
  TakePlayOperands(cursor, &o);
  if (ReplayGuard()) return;
  PlaySoundFile(o.file, o.channel, o.loopStart, o.loopEnd, o.volL, o.volR);
}

void RunPcmLoad(OperandCursor* cursor) {
  int32_t channel = 0;
  char file[kSoundNameSize] = "";
  cursor = GetNumberParam(cursor, &channel);
  cursor = GetStringParam(cursor, file, sizeof file);
  if (ReplayGuard()) return;
  LoadSoundFile(file, channel);
}

void RunPcmLPlay(OperandCursor* cursor) {
  PlayOperands o;
  TakePlayOperands(cursor, &o);
  if (ReplayGuard()) return;
  PlayLoadedSound(o.file, o.channel, o.loopStart, o.loopEnd, o.volL, o.volR);
}

void RunPcmStop(OperandCursor* cursor) {
  int32_t channel = -1;
  cursor = GetNumberParam(cursor, &channel);
  if (ReplayGuard()) return;
  if (channel >= 0) {
    StopSoundChannel(channel);
    return;
  }
  // -1 every channel; -(n + 2) every channel but n.
  const int64_t spared = channel == -1 ? -1 : -(int64_t(channel) + 2);
  // -2 spares channel 0 and -5 spares channel 3. -40 gives 38, which is no channel, so all are
  // stopped.
  for (int32_t i = 0; i < kSoundChannelCount; ++i) {
    if (i == spared) continue;
    // Music has to be stopped through its own record, or MusicRecord and MusicState would go on
    // naming the track. MusicChannel is asked on each turn because StopMusic changes the record it
    // reads.
    if (i == MusicChannel() && MusicRecord.format > kSoundFormatNone)
      StopMusic(i);
    else
      StopSoundChannel(i);
  }
}

void RunPcmVol(OperandCursor* cursor) {
  int32_t channel = 0, volL = 100, volR = 100, mode = 0;
  TakeVolumeOperands(cursor, &channel, &volL, &volR, &mode);
  if (ReplayGuard()) return;
  SetChannelVolume(channel, volL, volR, mode);
}

void RunPcmGetPos(OperandCursor* cursor) {
  int32_t channel = 0, reg = -1;
  cursor = GetNumberParam(cursor, &channel);
  cursor = GetNumberParam(cursor, &reg);
  if (ReplayGuard()) return;
  // The recorded format chooses the position source. An ogg sound decoded into the buffer is
  // recorded as WAV, so its position comes from the device and not from a stream.
  int32_t format = SoundChannelInRange(channel, "PcmGetPos") ? Sound.PcmChannels[channel].format : kSoundFormatNone;
  WritePosition(format, channel, reg);
}

void RunMLoad(OperandCursor* cursor) {
  int32_t channel = 0, loopStart = -2, loopEnd = -2;
  char file[kSoundNameSize] = "";
  cursor = GetNumberParam(cursor, &channel);
  cursor = GetStringParam(cursor, file, sizeof file);
  cursor = GetNumberParam(cursor, &loopStart);
  cursor = GetNumberParam(cursor, &loopEnd);
  if (ReplayGuard()) return;
  LoadMusic(file, channel);
  // Has to follow LoadMusic, which opens the stream and settles the recorded format. A WAV track
  // gets its loop points from the later play command instead, through SetStaticLoopFields.
  if (MusicRecord.format == kSoundFormatOgg) SetStreamLoop(channel, loopStart, loopEnd);
}

void RunMLPlay(OperandCursor* cursor) {
  PlayOperands o;
  TakePlayOperands(cursor, &o);
  if (ReplayGuard()) return;
  // The track is looked up by name again, but an ogg is played without a new open and a WAV
  // without a new load.
  PlayLoadedMusic(o.file, o.channel, o.loopStart, o.loopEnd, o.volL, o.volR);
}

void RunMPlay(OperandCursor* cursor) {
  PlayOperands o;
  TakePlayOperands(cursor, &o);
  if (ReplayGuard()) return;
  PlayMusic(o.file, o.channel, o.loopStart, o.loopEnd, o.volL, o.volR);
}

void RunMStop(OperandCursor* cursor) {
  // The operand is read, but StopMusic goes by the recorded channel, so any number stops the
  // track.
  int32_t channel = 0;
  cursor = GetNumberParam(cursor, &channel);
  if (ReplayGuard()) return;
  StopMusic(channel);
}

void RunMVol(OperandCursor* cursor) {
  int32_t channel = 0, volL = 100, volR = 100, mode = 0;
  TakeVolumeOperands(cursor, &channel, &volL, &volR, &mode);
  if (ReplayGuard()) return;
  SetMusicVolume(channel, volL, volR, mode);
}

void RunMGetPos(OperandCursor* cursor) {
  int32_t channel = 0, reg = -1;
  cursor = GetNumberParam(cursor, &channel);
  cursor = GetNumberParam(cursor, &reg);
  if (ReplayGuard()) return;
  // The format comes from the music record but the channel from the script, so the script must
  // name the channel the track plays on.
  WritePosition(MusicRecord.format, channel, reg);
}

void RunSeMVol(OperandCursor* cursor) {
  int32_t left = 100, right = 100;
  TakeMasterOperands(cursor, &left, &right);
  if (ReplayGuard()) return;
  // Also applies the new master at once to the recorded SE channels, apart from the music channel.
  SetSeMasterVolume(left, right);
}

void RunVoiceMVol(OperandCursor* cursor) {
  int32_t left = 100, right = 100;
  TakeMasterOperands(cursor, &left, &right);
  if (ReplayGuard()) return;
  // Covers every PCM name that does not begin with "SE", not only speech.
  SetVoiceMasterVolume(left, right);
}

void RunBgmMVol(OperandCursor* cursor) {
  int32_t left = 100, right = 100;
  TakeMasterOperands(cursor, &left, &right);
  if (ReplayGuard()) return;
  // Reaches only the recorded music track; with none recorded, the pair is just stored for the
  // next one.
  SetBgmMasterVolume(left, right);
}
