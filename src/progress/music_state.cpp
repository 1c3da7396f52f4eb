/*
 * A music name is resolved to an existing file and noted with its play parameters, without
 * starting any sound. The search yields a path, the path's extension yields the format, and the
 * format level may then change both before they are stored. MusicRecord takes the result first;
 * MusicState follows from a catalogue look-up of the same path. If no file is found or its format
 * is unknown, both records stay as they were.
 */
#include "progress/music_state.h"

#include <cstring>
#include <string>

#include "base/debug_log.h"
#include "base/sjis.h"
#include "progress/file_catalogue.h"
#include "resources/data_file.h"
#include "resources/paths.h"
#include "script/command_table.h"
#include "sound/music_record.h"

namespace {

// Format code of a path by its extension (any case).
int32_t FormatOfPath(const char* path) {
  if (HasPathExtension(path, "ogg")) return kSoundFormatOgg;
  if (HasPathExtension(path, "wav")) return kSoundFormatWav;
  if (HasPathExtension(path, "mid")) return kSoundFormatMid;
  if (HasPathExtension(path, "da")) return kSoundFormatDa;
  return kSoundFormatNone;
}

// The path with its extension replaced by ext ("" empties it but keeps the dot).
std::string WithExtension(const std::string& path, const char* ext) {
  const char* p = path.c_str();
  const char* e = FindPathExtension(p);
  // The stem keeps its dot, so "a.ogg" and "a" both become "a.WAV" with "WAV".
  std::string stem = *e ? std::string(p, static_cast<size_t>(e - p)) : path + ".";
  return stem + ext;
}

// Strictly less, which leaves room for the NUL in the record's name.
bool Fits(const std::string& path) { return path.size() < kMusicNameSize; }

// One attempt of the search; true with the path taken.
bool TryName(const std::string& candidate, int32_t level, std::string* taken) {
  if (!Fits(candidate)) return false;
  // A name that brings its own extension is tried as it stands, whatever the level.
  if (*FindPathExtension(candidate.c_str()) != '\0' && ProbeDataFile(candidate.c_str(), 1)) {
    *taken = candidate;
    return true;
  }
  struct Try {
    const char* ext;
    int32_t minLevel;
    bool stream;
  } tries[] = {{"ogg", 4, true}, {"WAV", 3, false}, {"MID", 2, false}};
  for (const Try& t : tries) {
    // At level 3 the ogg is passed over and WAV is tried first; level 0 rules out nothing.
    if (level != 0 && level < t.minLevel) continue;
    std::string path = WithExtension(candidate, t.ext);
    if (!Fits(path)) continue;
    if (t.stream ? StreamFileExists(path.c_str()) : ProbeDataFile(path.c_str(), 1)) {
      *taken = path;
      return true;
    }
  }
  return false;
}

bool SamePath(const char* a, const std::string& b) {
  // The lengths are compared first, so a path that merely starts like the other does not pass.
  return strlen(a) == b.size() && EqualNoCase(a, b.c_str(), b.size());
}

}  // namespace

int RecordMusicState(const char* name, int32_t channel, int32_t loopStart, int32_t loopEnd, int32_t volL,
                     int32_t volR) {
  const std::string given = name ? name : "";
  const int32_t level = SoundFormatLevel[kSoundClassBgm];
  std::string path;
  bool found = false;
  if (!given.empty()) {
    // A bare name is its own file-name part, so the pointers are equal; a name with a folder skips
    // the "Sound" try.
    if (FindFileNamePart(given.c_str()) == given.c_str()) found = TryName("Sound\\" + given, level, &path);
    if (!found) found = TryName(given, level, &path);
  }
  if (!found) {
    if (!given.empty()) DebugLog(0, kLogSoundBgm, "Sound Load Error:[%s]\n", given.c_str());
    return 0;
  }
  int32_t format = FormatOfPath(path.c_str());
  if (format == kSoundFormatNone) return 0;

  // MID and DA are recognised but never played: only a record that already
  // holds the same file keeps them.
  if ((level >= 4 && format == kSoundFormatOgg) || (level >= 3 && format == kSoundFormatWav)) {
  } else if (level >= 2 && format == kSoundFormatMid) {
    // Any other MID turns into the DA name, "a.mid" into "a.DA". The DA branch below is not
    // entered in the same call, so the path stays that way.
    if (!(MusicRecord.format == kSoundFormatMid && SamePath(MusicRecord.name, path))) {
      path = WithExtension(path, "DA");
      format = kSoundFormatDa;
    }
  } else if (level >= 1 && format == kSoundFormatDa) {
    // Any other DA loses its extension but keeps the dot, "a.da" becoming "a.", and is recorded
    // with no format.
    if (!(MusicRecord.format == kSoundFormatDa && SamePath(MusicRecord.name, path))) {
      path = WithExtension(path, "");
      format = kSoundFormatNone;
    }
  }

  CopySjisBounded(MusicRecord.name, sizeof MusicRecord.name, path.c_str());
  MusicRecord.format = format;
  // Parameters are kept per format, so those of the other formats stay untouched.
  MusicRecord.params[format] = SoundPlayParams{channel, loopStart, loopEnd, volL, volR};

  // The rule leaves the extension out, so a path switched from MID to DA still finds the same
  // entry.
  const int32_t key = CatalogueKeyOfFile(path.c_str(), kCatalogueFileName);
  MusicState = key ? MusicStateRecord{key, format, channel, loopStart, loopEnd, volL, volR} : MusicStateRecord{};
  return format;
}

int ClearMusicState() {
  MusicState = {};
  // Read from the recorded name, so a name emptied to "a." gives kSoundFormatNone.
  return FormatOfPath(MusicRecord.name);
}
