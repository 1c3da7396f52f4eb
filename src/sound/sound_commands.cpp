/*
 * Turns script sound names into files and plays them on PCM channels or as the one music track.
 * FindSoundFile picks a file the class's format level allows, RunCascade starts it as a stream or
 * from the channel's static buffer, falling to lower formats on failure, and the outcome goes into
 * the channel's record or MusicRecord. Stops, volume changes and level changes then work from
 * those records, so a record must be written after the stop that empties it. MusicState mirrors
 * the music record for tracks the catalogue knows. Stored volumes exclude the master volume, which
 * is multiplied in each time a volume is applied.
 */
#include "sound/sound_commands.h"

#include <algorithm>
#include <cstring>

#include "base/arith.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "progress/file_catalogue.h"
#include "resources/data_file.h"
#include "resources/paths.h"
#include "script/operands.h"
#include "script/registers.h"
#include "sound/channels.h"
#include "sound/stream_sink.h"

namespace {

uint32_t LogMaskOfClass(int32_t soundClass) {
  switch (soundClass) {
    case kSoundClassSe: return kSoundLogSe;
    case kSoundClassBgm: return kSoundLogBgm;
    default: return kSoundLogVoice;
  }
}

inline char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows names compared without regard to the case of single-byte letters
// (the second byte of a double-byte character is compared as it is).
bool SameName(const char* a, const char* b) {
  // Steps through both names together; a double-byte character takes two bytes at a time, so that
  // its second byte is never mistaken for a letter and folded.
  for (;;) {
    if (IsSjisLead(static_cast<uint8_t>(*a))) {
      if (*a != *b || a[1] != b[1]) return false;
      // A lead byte directly before the terminator: both names end here, and stepping on by two
      // would read past the end.
      if (a[1] == '\0') return true;
      a += 2;
      b += 2;
      continue;
    }
    if (FoldCase(*a) != FoldCase(*b)) return false;
    if (*a == '\0') return true;
    ++a;
    ++b;
  }
}

int32_t FormatOfPath(const char* path) {
  if (HasPathExtension(path, "ogg")) return kSoundFormatOgg;
  if (HasPathExtension(path, "wav")) return kSoundFormatWav;
  if (HasPathExtension(path, "mid")) return kSoundFormatMid;
  if (HasPathExtension(path, "da")) return kSoundFormatDa;
  return kSoundFormatNone;
}

bool HasExtension(const char* path) { return *FindPathExtension(path) != '\0'; }

// The path with its extension replaced by ext ("" keeps the dot), into out
// of kSoundNameSize bytes; false when it would not fit.
bool WithExtension(const char* path, const char* ext, char* out) {
  // FindPathExtension points just past the dot, or at the terminator when there is no extension.
  // The stem therefore keeps its dot: "a.ogg" with "WAV" copies "a." and gives "a.WAV", and with
  // "" gives "a.".
  const char* e = FindPathExtension(path);
  size_t stem = *e ? static_cast<size_t>(e - path) : std::strlen(path);
  // "a" needs a dot before the new extension, but "a." has one already; both become "a.WAV".
  bool addDot = *e == '\0' && !(stem > 0 && path[stem - 1] == '.');
  size_t need = stem + (addDot ? 1 : 0) + std::strlen(ext);
  // The test is >= because need leaves out the terminator. On failure out keeps its old content.
  if (need >= kSoundNameSize) return false;
  // Built in a buffer of its own because RunCascade passes the same array as path and out.
  char tmp[kSoundNameSize];
  std::memcpy(tmp, path, stem);
  size_t at = stem;
  if (addDot) tmp[at++] = '.';
  std::strcpy(tmp + at, ext);
  std::strcpy(out, tmp);
  return true;
}

// One candidate of the search; true with the file taken into found.
bool TryCandidate(const char* candidate, int32_t level, char* found) {
  // A name that carries an extension and exists is taken as it stands, before the level is looked
  // at.
  if (HasExtension(candidate) && ProbeDataFile(candidate, 1)) {
    std::strcpy(found, candidate);
    return true;
  }
  struct Try {
    const char* ext;
    int32_t minLevel;
    bool stream;
  } const tries[] = {{"ogg", 4, true}, {"WAV", 3, false}, {"MID", 2, false}};
  // Best format first. Level 0 tries all three; otherwise a format needs its minimum level, so
  // level 3 tries "a.WAV" and then "a.MID", and level 1 tries none.
  for (const Try& t : tries) {
    if (level != 0 && level < t.minLevel) continue;
    char path[kSoundNameSize];
    if (!WithExtension(candidate, t.ext, path)) continue;
    if (t.stream ? StreamFileExists(path) : ProbeDataFile(path, 1)) {
      std::strcpy(found, path);
      return true;
    }
  }
  return false;
}

// Keeps a recorded format usable as an index into a record's params.
inline int32_t ClampFormat(int32_t format) { return std::clamp(format, 0, kSoundFormatCount - 1); }

// master x volume / 100, truncated toward zero.
inline int32_t Percent(int32_t master, int32_t volume) {
  // The product is formed in 64 bits so that large script values do not overflow; the result keeps
  // the low 32 bits. 80 at a master of 50 gives 40.
  return static_cast<int32_t>(static_cast<uint32_t>(int64_t(master) * volume / 100));
}

// MasterVolume holds a left and right pair for each class at 2 * soundClass. The master setters
// write pairs at the literal indices 0, 2 and 4, so the class codes must agree with those. A
// static buffer has one volume and a pan: 80 left and 50 right under full masters become volume 80
// and pan -30. A stream takes both sides as they are, and the other formats take nothing.
void ApplyVolumeRule(int32_t format, int32_t channel, int32_t soundClass, int32_t volL, int32_t volR) {
  int32_t l = Percent(MasterVolume[2 * soundClass], volL);
  int32_t r = Percent(MasterVolume[2 * soundClass + 1], volR);
  if (format == kSoundFormatWav) {
    DSLsetVolume(channel, std::max(l, r));
    DSLsetPan(channel, WrapSub(r, l));
  } else if (format == kSoundFormatOgg) {
    SetStreamVolume(channel, l, r);
  }
}

// A channel that carries a stream belongs to it: a static load replaces
// the stream first, so that no worker writes into the new buffer.
bool LoadStatic(int32_t channel, const char* path) {
  if (StreamChannelInUse(channel)) CloseStreamChannel(channel);
  return DSLloadTable(channel, path) == 1;
}

// Gives a static channel its length and loop points under the channel's lock, dropping jump values
// left by earlier use.
void SetStaticLoopFields(int32_t channel, int32_t loopStart, int32_t loopEnd) {
  std::lock_guard<std::mutex> lock(SoundChannelLock(channel));
  SoundChannel& c = Sound.Channels[channel];
  // A block size of 0 gives length 0 instead of a division by zero. 176400 bytes in blocks of 4
  // are 44100 frames.
  c.lengthFrames = c.format.blockAlign ? static_cast<int32_t>(c.pcmBytes / c.format.blockAlign) : 0;
  c.jumpTarget = -1;
  c.jumpThreshold = -1;
  c.loopStart = loopStart;
  c.loopEnd = loopEnd;
}

// Loop points and volume are set before DSLplay, so the sound does not start with those of the
// channel's previous one. A negative loopStart plays once.
bool PlayStatic(int32_t channel, int32_t soundClass, const SoundPlayParams& p) {
  SetStaticLoopFields(channel, p.loopStart, p.loopEnd);
  ApplyVolumeRule(kSoundFormatWav, channel, soundClass, p.volL, p.volR);
  return DSLplay(channel, p.loopStart >= 0 ? 1 : 0) == 1;
}

// What a cascade step has to do. Play and PlayMusic load the file and start it, the Load kinds
// stop short of starting, and the PlayLoaded kinds start what the channel already holds. The music
// kinds keep an ogg file as a stream; the others decode it into the buffer.
enum class Cascade { Play, Load, PlayLoaded, LoadMusic, PlayLoadedMusic, PlayMusic };

// The play cascade: each step runs only when the level allows it, and a
// failed step falls to the next lower format with the extension replaced,
// without a new existence check. Returns the format the channel ends with.
int32_t RunCascade(Cascade kind, int32_t format, int32_t level, int32_t soundClass, char* path,
                   const SoundPlayParams& p, int (*stop)(int32_t)) {
  // path is rewritten in place as formats fall, so the caller records the name that goes with the
  // final format. stop is StopSoundChannel or StopMusic, and both empty the record they work on.
  const int32_t ch = p.channel;
  bool done = false;
  if (format == kSoundFormatOgg && level >= 4) {
    stop(ch);
    bool ok = false;
    switch (kind) {
      case Cascade::Play:
      case Cascade::Load:
        // A sound is decoded whole into the channel's buffer.
        ok = OpenStreamChannel(ch, path) == 1 && DecodeStreamToChannel(ch) == 1;
        // The stream is only the decoder here, so it is closed on success and failure alike,
        // before the buffer starts to play.
        CloseStreamChannel(ch);
        if (ok && kind == Cascade::Play) {
          ApplyVolumeRule(kSoundFormatWav, ch, soundClass, p.volL, p.volR);
          ok = DSLplay(ch, p.loopStart >= 0 ? 1 : 0) == 1;
        }
        // The channel now holds plain samples, so later stops, volumes and positions must take the
        // static path. The name keeps its ogg extension, which is why StopSoundChannel goes by the
        // recorded format and not by the name.
        if (ok) format = kSoundFormatWav;
        break;
      case Cascade::LoadMusic: ok = OpenStreamChannel(ch, path) == 1; break;
      case Cascade::PlayMusic:
        ok = OpenStreamChannel(ch, path) == 1;
        [[fallthrough]];
      case Cascade::PlayLoadedMusic:
        // PlayLoadedMusic enters here with ok still false because it opened nothing, so it is let
        // through by its kind; PlayMusic needs its open to have succeeded.
        if (kind == Cascade::PlayLoadedMusic || ok)
          ok = PlayStreamChannel(ch, path, p.loopStart, p.loopEnd, Percent(MasterVolume[4], p.volL),
                                 Percent(MasterVolume[5], p.volR)) == 1;
        break;
      // Not reached from PlayPcm, which turns an ogg format into WAV for this kind before the
      // cascade.
      case Cascade::PlayLoaded: break;
    }
    done = ok;
    // For example "bgm.ogg" at level 4 that fails to open becomes "bgm.WAV", and the next step
    // tries that at once.
    if (!done) {
      WithExtension(path, "WAV", path);
      format = kSoundFormatWav;
    }
  }
  if (!done && format == kSoundFormatWav && level >= 3) {
    stop(ch);
    bool ok = false;
    switch (kind) {
      case Cascade::Play:
      case Cascade::PlayMusic: ok = LoadStatic(ch, path) && PlayStatic(ch, soundClass, p); break;
      case Cascade::Load:
      case Cascade::LoadMusic: ok = LoadStatic(ch, path); break;
      case Cascade::PlayLoaded:
      // No load here: the buffer filled by the earlier load command is played again as it is.
      case Cascade::PlayLoadedMusic: ok = PlayStatic(ch, soundClass, p); break;
    }
    done = ok;
    if (!done) {
      WithExtension(path, "MID", path);
      format = kSoundFormatMid;
    }
  }
  // MID and DA have no player: these two steps only stop the channel and pass on. A WAV that
  // failed thus goes through "a.MID" and "a.DA" and ends as "a." with kSoundFormatNone.
  if (!done && format == kSoundFormatMid && level >= 2) {
    stop(ch);
    WithExtension(path, "DA", path);
    format = kSoundFormatDa;
  }
  if (!done && format == kSoundFormatDa && level >= 1) {
    stop(ch);
    WithExtension(path, "", path);
    format = kSoundFormatNone;
  }
  return format;
}

// The index is not checked, so callers test the channel number first or loop within
// kSoundChannelCount.
PcmChannelRecord& RecordOf(int32_t channel) { return Sound.PcmChannels[channel]; }

// A record keeps one settings entry per format. A load sets only the channel of its entry and
// leaves loop points and volumes as they were.
void StoreRecord(PcmChannelRecord& rec, const char* path, int32_t format, const SoundPlayParams& p, bool channelOnly) {
  CopySjisBounded(rec.name, sizeof rec.name, path);
  rec.format = format;
  if (channelOnly)
    rec.params[format].channel = p.channel;
  else
    rec.params[format] = p;
}

// The music state follows the record: the catalogue key of the file
// (compared without its extension), the format and the settings.
void RebuildMusicState(const char* path, int32_t format, const SoundPlayParams& p, bool channelOnly) {
  // A file the catalogue does not know clears the whole state, so a non-zero key marks a state
  // that follows the record.
  int32_t key = CatalogueKeyOfFile(path, kCatalogueFileName);
  if (key == 0) {
    MusicState = MusicStateRecord{};
    return;
  }
  MusicState.key = key;
  MusicState.format = format;
  MusicState.channel = p.channel;
  if (!channelOnly) {
    MusicState.loopStart = p.loopStart;
    MusicState.loopEnd = p.loopEnd;
    MusicState.volL = p.volL;
    MusicState.volR = p.volR;
  }
}

// Common path of the three PCM commands. The class comes from the name as given and chooses both
// the format level and the log mask.
int PlayPcm(Cascade kind, const char* name, const SoundPlayParams& p) {
  if (!SoundChannelInRange(p.channel, "PcmPlay")) return 0;
  const char* given = name ? name : "";
  const int32_t soundClass = SoundClassOfName(given);
  const int32_t level = SoundFormatLevel[soundClass];
  char path[kSoundNameSize];
  int32_t format = FindSoundFile(given, level, LogMaskOfClass(soundClass), path);
  // Returns before anything is stopped, so a name that is not found leaves the channel's present
  // sound playing.
  if (format == kSoundFormatNone) return 0;
  PcmChannelRecord& rec = RecordOf(p.channel);
  if (level == 0) {
    // The search accepts every format, but nothing is stopped or played.
    CopySjisBounded(rec.name, sizeof rec.name, path);
    rec.format = format;
    return format;
  }
  // Decoded by LoadSoundFile: the buffer holds it already.
  if (kind == Cascade::PlayLoaded && format == kSoundFormatOgg) format = kSoundFormatWav;
  format = RunCascade(kind, format, level, soundClass, path, p, StopSoundChannel);
  // Written after the cascade, since StopSoundChannel empties the record within it.
  StoreRecord(rec, path, format, p, kind == Cascade::Load);
  return format;
}

// The music counterpart of PlayPcm: it uses the BGM level whatever the name is, stops through
// StopMusic and writes MusicRecord and MusicState.
int PlayTrack(Cascade kind, const char* name, const SoundPlayParams& p) {
  if (!name && kind == Cascade::PlayMusic) return 0;
  if (!SoundChannelInRange(p.channel, "MPlay")) return 0;
  const char* given = name ? name : "";
  const int32_t level = SoundFormatLevel[kSoundClassBgm];
  char path[kSoundNameSize];
  int32_t format = FindSoundFile(given, level, kSoundLogBgm, path);
  if (format == kSoundFormatNone) return 0;
  const bool channelOnly = kind == Cascade::LoadMusic;
  // The file just found is compared with the recorded one. A track that fell back from ogg to WAV
  // is recorded as WAV, so if the search finds the ogg again there is no match and the track
  // starts anew.
  if (kind == Cascade::PlayMusic && MusicRecord.format == format && SameName(MusicRecord.name, path)) {
    // The track plays already: only the settings are recorded.
    MusicRecord.params[format] = p;
    RebuildMusicState(path, format, p, false);
    return format;
  }
  if (level != 0) format = RunCascade(kind, format, level, kSoundClassBgm, path, p, StopMusic);
  CopySjisBounded(MusicRecord.name, sizeof MusicRecord.name, path);
  MusicRecord.format = format;
  // At level 0 the name and format are recorded but the format's entry stays untouched; MusicState
  // still takes the new settings below.
  if (level != 0) {
    if (channelOnly)
      MusicRecord.params[format].channel = p.channel;
    else
      MusicRecord.params[format] = p;
  }
  RebuildMusicState(path, format, p, channelOnly);
  return format;
}

// Stops what the extension of a recorded name says, on the channel of the
// record's entry of that format. The format stopped.
int32_t StopByExtension(const char* name, const SoundPlayParams* entries) {
  // Music can be stopped by its name because the cascade keeps its extension in step with its
  // player. A MID or DA name is reported with nothing to stop.
  int32_t format = FormatOfPath(name);
  if (format == kSoundFormatOgg) StopStreamChannel(entries[kSoundFormatOgg].channel);
  if (format == kSoundFormatWav) DSLstop(entries[kSoundFormatWav].channel);
  return format;
}

// With kVolumeModeScale the arguments are percentages of the stored pair: stored 80 with 50 gives
// 40, and a master of 50 then makes 20 audible. The master is never part of what is stored, so
// repeated calls do not compound it.
void ScaleAndApply(SoundPlayParams& entry, int32_t format, int32_t soundClass, int32_t volL, int32_t volR,
                   int32_t mode, bool* changed) {
  if ((mode & 15) == kVolumeModeScale) {
    volL = Percent(entry.volL, volL);
    volR = Percent(entry.volR, volR);
  }
  ApplyVolumeRule(format, entry.channel, soundClass, volL, volR);
  // The store flag is the top bit, hence the unsigned test. Without it the entry stays at 80 and
  // the next scaling starts from there again. changed is written only here, so the caller sets it
  // to false first.
  if (static_cast<uint32_t>(mode) & kVolumeModeStore) {
    if (changed) *changed = entry.volL != volL || entry.volR != volR;
    entry.volL = volL;
    entry.volR = volR;
  }
}

// The music track's restart after a change of the BGM level: the recorded
// file in the best format the new level allows, with the settings of the
// recorded format's entry, which moves to the new format.
void RestartMusicForLevel() {
  if (MusicRecord.name[0] == '\0') return;  // no music: nothing starts
  StopByExtension(MusicRecord.name, MusicRecord.params);
  const int32_t oldFormat = ClampFormat(MusicRecord.format);
  // A copy, not a reference: the old entry is cleared below before the new one is written, and
  // both are the same entry when the format does not change.
  const SoundPlayParams entry = MusicRecord.params[oldFormat];
  const int32_t level = SoundFormatLevel[kSoundClassBgm];
  const int32_t ch = entry.channel;
  // With a channel out of range the files are still looked for, but nothing is opened or played.
  const bool channelOk = ch >= 0 && ch < kSoundChannelCount;
  char path[kSoundNameSize];
  int32_t format = kSoundFormatNone;
  bool found = false;
  if (level >= 4 && WithExtension(MusicRecord.name, "ogg", path) && StreamFileExists(path)) {
    found = true;
    if (channelOk && OpenStreamChannel(ch, path) == 1 &&
        PlayStreamChannel(ch, path, entry.loopStart, entry.loopEnd, Percent(MasterVolume[4], entry.volL),
                          Percent(MasterVolume[5], entry.volR)) == 1)
      format = kSoundFormatOgg;
  }
  // Also reached when the ogg exists but would not open or play. Unlike RunCascade, this checks
  // that the WAV exists.
  if (format == kSoundFormatNone && level >= 3 && WithExtension(MusicRecord.name, "WAV", path) &&
      ProbeDataFile(path, 1)) {
    found = true;
    if (channelOk && LoadStatic(ch, path)) {
      SetStaticLoopFields(ch, entry.loopStart, entry.loopEnd);
      ApplyVolumeRule(kSoundFormatWav, ch, kSoundClassBgm, entry.volL, entry.volR);
      // The restarted track always loops, whatever its recorded loop start.
      if (DSLplay(ch, 1) == 1) format = kSoundFormatWav;
    }
  }
  if (!found) DebugLog(0, kSoundLogBgm, "Sound Load Error:[%s]\n", MusicRecord.name);
  // When nothing plays the name keeps its stem and dot. A later rise of the level can then turn
  // "bgm." back into "bgm.ogg" and start the track again.
  const char* ext = format == kSoundFormatOgg ? "ogg" : format == kSoundFormatWav ? "WAV" : "";
  if (WithExtension(MusicRecord.name, ext, path)) CopySjisBounded(MusicRecord.name, sizeof MusicRecord.name, path);
  MusicRecord.params[oldFormat] = SoundPlayParams{};
  MusicRecord.params[format] = entry;
  MusicRecord.format = format;
  // The key stays valid because the catalogue compares names without the extension.
  if (MusicState.key) MusicState.format = format;
}

}  // namespace

// Only the first two letters count, so "secret.wav" is an SE too. The second letter is read only
// after the first matched, which keeps an empty name within bounds. BGM is never returned: callers
// choose that class themselves.
int32_t SoundClassOfName(const char* name) {
  const char* part = FindFileNamePart(name ? name : "");
  return FoldCase(part[0]) == 'S' && FoldCase(part[1]) == 'E' ? kSoundClassSe : kSoundClassVoice;
}

int32_t FindSoundFile(const char* name, int32_t level, uint32_t logMask, char* found) {
  const char* given = name ? name : "";
  found[0] = '\0';
  bool ok = false;
  if (given[0] != '\0') {
    // A bare name is looked for in "Sound" first.
    if (FindFileNamePart(given) == given) {
      char candidate[kSoundNameSize];
      // 6 is the length of "Sound\"; the strict comparison leaves room for the terminator.
      if (std::strlen(given) + 6 < kSoundNameSize) {
        std::strcpy(candidate, "Sound\\");
        std::strcat(candidate, given);
        ok = TryCandidate(candidate, level, found);
      }
    }
    // Reached by names with a directory, and by bare names that were not found in "Sound".
    if (!ok && std::strlen(given) < kSoundNameSize) ok = TryCandidate(given, level, found);
  }
  if (!ok) {
    // An empty name fails without a log line.
    if (given[0] != '\0') DebugLog(0, logMask, "Sound Load Error:[%s]\n", given);
    found[0] = '\0';
    return kSoundFormatNone;
  }
  return FormatOfPath(found);
}

int PlaySoundFile(const char* name, int32_t channel, int32_t loopStart, int32_t loopEnd, int32_t volL, int32_t volR) {
  return PlayPcm(Cascade::Play, name, SoundPlayParams{channel, loopStart, loopEnd, volL, volR});
}

// The zero loop points and volumes are placeholders: a load applies none of them and records only
// the channel.
int LoadSoundFile(const char* name, int32_t channel) {
  return PlayPcm(Cascade::Load, name, SoundPlayParams{channel, 0, 0, 0, 0});
}

int PlayLoadedSound(const char* name, int32_t channel, int32_t loopStart, int32_t loopEnd, int32_t volL,
                    int32_t volR) {
  return PlayPcm(Cascade::PlayLoaded, name, SoundPlayParams{channel, loopStart, loopEnd, volL, volR});
}

// Serves as a command and as RunCascade's stop for PCM. It goes by the recorded format; MID and DA
// count as kSoundFormatNone, so nothing is stopped for them.
int StopSoundChannel(int32_t channel) {
  if (!SoundChannelInRange(channel, "StopSoundChannel")) return 0;
  PcmChannelRecord& rec = RecordOf(channel);
  int32_t format = rec.format;
  if (format == kSoundFormatOgg)
    StopStreamChannel(channel);
  else if (format == kSoundFormatWav)
    DSLstop(channel);
  else
    format = kSoundFormatNone;
  rec.name[0] = '\0';
  rec.format = kSoundFormatNone;
  // Clears only the entry of the stopped format; those of other formats keep their settings.
  rec.params[format] = SoundPlayParams{};
  return format;
}

// After StopMusic the recorded format is kSoundFormatNone, so this reads that format's entry and
// not the one of the stopped track.
int32_t MusicChannel() { return MusicRecord.params[ClampFormat(MusicRecord.format)].channel; }

int SetChannelVolume(int32_t channel, int32_t volL, int32_t volR, int32_t mode) {
  if (!SoundChannelInRange(channel, "PcmVol")) return 1;
  PcmChannelRecord& rec = RecordOf(channel);
  const int32_t format = ClampFormat(rec.format);
  // The channel that carries the music follows the BGM master, whatever its own record names.
  const int32_t soundClass = channel == MusicChannel() ? kSoundClassBgm : SoundClassOfName(rec.name);
  ScaleAndApply(rec.params[format], format, soundClass, volL, volR, mode, nullptr);
  return 1;
}

int LoadMusic(const char* name, int32_t channel) {
  return PlayTrack(Cascade::LoadMusic, name, SoundPlayParams{channel, 0, 0, 0, 0});
}

int PlayLoadedMusic(const char* name, int32_t channel, int32_t loopStart, int32_t loopEnd, int32_t volL,
                    int32_t volR) {
  return PlayTrack(Cascade::PlayLoadedMusic, name, SoundPlayParams{channel, loopStart, loopEnd, volL, volR});
}

int PlayMusic(const char* name, int32_t channel, int32_t loopStart, int32_t loopEnd, int32_t volL, int32_t volR) {
  return PlayTrack(Cascade::PlayMusic, name, SoundPlayParams{channel, loopStart, loopEnd, volL, volR});
}

// The channel argument is ignored: the recorded entry says where the track plays. The parameter
// lets the function serve as RunCascade's stop.
int StopMusic(int32_t) {
  int32_t format = StopByExtension(MusicRecord.name, MusicRecord.params);
  MusicRecord.name[0] = '\0';
  MusicRecord.format = kSoundFormatNone;
  MusicRecord.params[format] = SoundPlayParams{};
  MusicState = MusicStateRecord{};
  return format;
}

int SetMusicVolume(int32_t channel, int32_t volL, int32_t volR, int32_t mode) {
  const int32_t format = ClampFormat(MusicRecord.format);
  // The argument only selects the master pair; the volume goes to the channel in the recorded
  // entry.
  const int32_t soundClass = channel == MusicChannel() ? kSoundClassBgm : SoundClassOfName(MusicRecord.name);
  SoundPlayParams& entry = MusicRecord.params[format];
  bool changed = false;
  ScaleAndApply(entry, format, soundClass, volL, volR, mode, &changed);
  if (changed && MusicState.key) {
    MusicState.volL = entry.volL;
    MusicState.volR = entry.volR;
  }
  return 1;
}

namespace {

// Stores a PCM class's master pair and rescales that class's playing
// channels (the music channel follows the BGM master instead).
int SetPcmClassMaster(int masterIndex, int32_t soundClass, int32_t left, int32_t right) {
  MasterVolume[masterIndex] = left;
  MasterVolume[masterIndex + 1] = right;
  const int32_t music = MusicChannel();
  for (int32_t i = 0; i < kSoundChannelCount; ++i) {
    const PcmChannelRecord& rec = RecordOf(i);
    // Scaling by 100 percent without the store flag applies the stored volumes again under the new
    // master: stored 80 with a master of 50 sounds at 40 and stays stored as 80.
    if (rec.name[0] && SoundClassOfName(rec.name) == soundClass && i != music)
      SetChannelVolume(i, 100, 100, kVolumeModeScale);
  }
  return 1;
}

}  // namespace

int SetSeMasterVolume(int32_t left, int32_t right) { return SetPcmClassMaster(2, kSoundClassSe, left, right); }

int SetVoiceMasterVolume(int32_t left, int32_t right) { return SetPcmClassMaster(0, kSoundClassVoice, left, right); }

int SetBgmMasterVolume(int32_t left, int32_t right) {
  MasterVolume[4] = left;
  MasterVolume[5] = right;
  // Same 100 percent rescale as for the PCM classes, on the recorded track.
  if (MusicRecord.name[0]) SetMusicVolume(MusicChannel(), 100, 100, kVolumeModeScale);
  return 1;
}

// Mode 0 copies the levels out; other modes take them in and restart what they affect. A new voice
// level restarts nothing and counts from the next voice on.
void ConfigureSoundLevels(int32_t mode, int32_t*, int32_t* voiceRef, int32_t* seRef, int32_t* bgmRef) {
  int32_t* levels = SoundFormatLevel;
  if (mode == 0) {
    *voiceRef = levels[kSoundClassVoice];
    *seRef = levels[kSoundClassSe];
    *bgmRef = levels[kSoundClassBgm];
    return;
  }
  // Mode 3 stores the BGM level before the old one is noted, so the comparison below sees no
  // change and the music plays on undisturbed.
  if (mode == 3) levels[kSoundClassBgm] = *bgmRef;
  const int32_t oldSe = levels[kSoundClassSe], oldBgm = levels[kSoundClassBgm];
  levels[kSoundClassVoice] = *voiceRef;
  levels[kSoundClassSe] = *seRef;
  levels[kSoundClassBgm] = *bgmRef;
  const bool all = mode == 2;
  // Mode 2 restarts the ambient sound and the music even when the levels stay the same.
  if (all || levels[kSoundClassSe] != oldSe) {
    char name[kAmbientNameBytes];
    ReadPackedString(kAmbientNameRegister, name, sizeof name);
    const int32_t ch = GetRegister(kAmbientChannelRegister);
    if (HasPathExtension(name, "ogg"))
      StopStreamChannel(ch);
    else if (HasPathExtension(name, "wav"))
      DSLstop(ch);
    else if (name[0] != '\0')
      StopSoundChannel(ch);  // a bare name: what the channel's record says plays there
    // With SE at level 0 the ambient sound stays stopped. An empty name needs no test, as
    // FindSoundFile turns it down silently.
    if (levels[kSoundClassSe] != 0)
      PlaySoundFile(name, ch, GetRegister(kAmbientChannelRegister + 1), GetRegister(kAmbientChannelRegister + 2),
                    GetRegister(kAmbientChannelRegister + 3), GetRegister(kAmbientChannelRegister + 4));
  }
  if (all || levels[kSoundClassBgm] != oldBgm) RestartMusicForLevel();
}
