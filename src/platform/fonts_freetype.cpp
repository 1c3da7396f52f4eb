// The installed-font peer: fontconfig lists the Japanese faces, FreeType
// makes sizes of them and renders glyphs in mono.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_SIZES_H

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>

#include "platform/fonts_backend.h"
#include "platform/text.h"

// The leak checker of sanitizer builds is told of the libraries' own losses,
// to report ours only (a process may define this list once): fontconfig
// keeps a few blocks of its parsed configuration unreachable, and
// libvorbisenc 1.3.7 loses a block of its set-up for every 5.1 encoder (the
// engine never encodes; the sound tests' fixtures do).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:vorbis_encode_setup_init\n";
}
// Without the list of the suppressions used at exit: tools' standard error
// stays what they wrote.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

// Windows' fixed-pitch Japanese faces that scripts name, and the installed
// families that stand in for them, best first. Written in UTF-8.
struct FaceAlias {
  const char* name;
  const char* families[2];
};
constexpr FaceAlias kFaceAliases[] = {
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", {"IPAGothic", "Noto Sans Mono CJK JP"}},
    {"MS Gothic", {"IPAGothic", "Noto Sans Mono CJK JP"}},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", {"IPAMincho", "IPAGothic"}},
    {"MS Mincho", {"IPAMincho", "IPAGothic"}},
};

// One face on disk. A collection file holds several faces told apart by index, so path and index
// together are the key OpenFace shares faces under.
struct FaceFile {
  std::string path;
  int index = 0;
};

// One family name with the files that draw it.
struct Family {
  std::string utf8;
  PlatformFace face{};
  FaceFile regular;
  bool hasRegular = false;
  // How far the weight of `regular` lies from FC_WEIGHT_REGULAR; INT_MAX lets the first upright
  // file in whatever its weight.
  int regularDistance = INT_MAX;
  FaceFile bold;
  bool hasBold = false;
};

// One open face for all fonts made from the same file and index. A count of 0 does not close it,
// and a face that failed to open stays null and is tried again at the next OpenFace.
struct SharedFace {
  FT_Face face = nullptr;
  int users = 0;
};

struct FreeTypeState {
  bool started = false;
  bool enumerated = false;
  FT_Library library = nullptr;
  std::vector<Family> families;  // in face-list order, aliases last
  std::map<std::pair<std::string, int>, SharedFace> faces;
};

FreeTypeState& State() {
  static FreeTypeState state;
  return state;
}

// Fontconfig's start (its configuration and caches, several milliseconds)
// may run on a thread of its own while the window opens; the first use of
// the fonts waits for it. It starts once for the process.
struct FontconfigStart {
  // Guards begun and ready. The thread object is joined without it, because the worker takes the
  // mutex to store its result and would otherwise never finish.
  std::mutex mutex;
  std::thread thread;
  bool begun = false;
  bool ready = false;

  void Begin(bool background) {
    std::lock_guard<std::mutex> lock(mutex);
    if (begun) return;
    begun = true;
    if (background) {
      try {
        thread = std::thread([this] {
          const bool ok = FcInit() == FcTrue;
          std::lock_guard<std::mutex> done(mutex);
          ready = ok;
        });
        return;
      } catch (const std::system_error&) {
      }
    }
    // Reached for a foreground start, and also when no thread could be created: the caller then
    // does the work itself.
    ready = FcInit() == FcTrue;
  }
  void Join() {
    if (thread.joinable()) thread.join();
  }
  bool Wait() {
    Begin(false);
    Join();
    std::lock_guard<std::mutex> lock(mutex);
    return ready;
  }
  ~FontconfigStart() { Join(); }
};

FontconfigStart& Fontconfig() {
  static FontconfigStart start;
  return start;
}

// `started` is set before the attempts, so a failed start is remembered: later calls return false
// without trying again until RealShutdown clears it.
bool Start() {
  FreeTypeState& s = State();
  if (s.started) return s.library != nullptr;
  s.started = true;
  if (!Fontconfig().Wait()) return false;
  if (FT_Init_FreeType(&s.library) != 0) s.library = nullptr;
  return s.library != nullptr;
}

// Resolves symbolic links so that Enumerate can recognise one file under two names; a path that
// cannot be resolved is kept as given. realpath allocates the result, hence the free.
std::string RealPath(const char* path) {
  char* resolved = realpath(path, nullptr);
  if (!resolved) return path;
  std::string out = resolved;
  std::free(resolved);
  return out;
}

// The name in Shift-JIS, cut to 31 bytes at a whole character.
void SetFaceName(PlatformFace* face, const std::string& utf8) {
  const std::string sjis = Utf8ToSjis(utf8);
  size_t n = 0;
  while (n < sjis.size()) {
    const uint8_t b = static_cast<uint8_t>(sjis[n]);
    // A lead byte takes its trail byte with it. With 30 bytes taken, a two-byte character would
    // make 32, over the limit of 31, so it is left out whole; a lead byte at the very end is
    // dropped too.
    const size_t step = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
    if (n + step > static_cast<size_t>(kFaceNameSize - 1) || n + step > sjis.size()) break;
    n += step;
  }
  std::memset(face->faceName, 0, kFaceNameSize);
  std::memcpy(face->faceName, sjis.data(), n);
}

struct Listed {
  std::string path;
  int index;
  int spacing;
  int weight;
  int slant;
  bool outline;
  std::vector<std::string> names;
};

// Rebuilds the family list: query fontconfig, sort and thin the files, group them by family name,
// then append the aliases. Open faces are left alone, so existing fonts stay usable.
void Enumerate() {
  FreeTypeState& s = State();
  s.families.clear();
  FcPattern* pattern = FcPatternCreate();
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_SPACING, FC_FONTFORMAT, FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  std::vector<Listed> listed;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcChar8* file = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
    Listed l;
    l.path = RealPath(reinterpret_cast<const char*>(file));
    // The integer getters leave their target untouched when the property is missing, so each
    // default is stored first.
    l.index = 0;
    FcPatternGetInteger(p, FC_INDEX, 0, &l.index);
    l.spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(p, FC_SPACING, 0, &l.spacing);
    l.weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(p, FC_WEIGHT, 0, &l.weight);
    l.slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_SLANT, 0, &l.slant);
    FcChar8* format = nullptr;
    l.outline = FcPatternGetString(p, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                (std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0 ||
                 std::strcmp(reinterpret_cast<const char*>(format), "CFF") == 0);
    FcChar8* family = nullptr;
    for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &family) == FcResultMatch; ++k)
      l.names.emplace_back(reinterpret_cast<const char*>(family));
    listed.push_back(std::move(l));
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcLangSetDestroy(langs);
  FcPatternDestroy(pattern);

  // Fixed order; a file linked under a second name is listed once.
  std::sort(listed.begin(), listed.end(),
            [](const Listed& a, const Listed& b) { return std::tie(a.path, a.index) < std::tie(b.path, b.index); });
  listed.erase(std::unique(listed.begin(), listed.end(),
                           [](const Listed& a, const Listed& b) { return a.path == b.path && a.index == b.index; }),
               listed.end());

  // Families are created in the order of the sorted files. The first file decides the outline,
  // italic and pitch values of a name; later ones can only supply regular and bold files.
  for (const Listed& l : listed) {
    const bool fixed = l.spacing == FC_MONO || l.spacing == FC_DUAL || l.spacing == FC_CHARCELL;
    for (const std::string& name : l.names) {
      Family* fam = nullptr;
      for (Family& f : s.families)
        if (f.utf8 == name) fam = &f;
      if (!fam) {
        s.families.emplace_back();
        fam = &s.families.back();
        fam->utf8 = name;
        PlatformFace& face = fam->face;
        face.fontType = l.outline ? kFontTypeTrueType : 0;
        face.weight = 400;
        face.italic = l.slant != FC_SLANT_ROMAN;
        face.charSet = kCharSetShiftJis;
        face.outPrecision = 3;
        face.clipPrecision = 2;
        face.quality = 1;
        face.pitchAndFamily = fixed ? 0x31 : 0x02;
        SetFaceName(&face, name);
      }
      // Slanted files do not compete here: RealRenderGlyph slants the upright outline itself.
      if (l.slant != FC_SLANT_ROMAN) continue;
      const int distance = std::abs(l.weight - FC_WEIGHT_REGULAR);
      // The nearest weight wins, the earlier file on a tie. FC_WEIGHT_REGULAR is 80, so a light
      // file at 50 (distance 30) gives way to a medium one at 100 (distance 20).
      if (distance < fam->regularDistance) {
        fam->regular = FaceFile{l.path, l.index};
        fam->hasRegular = true;
        fam->regularDistance = distance;
      }
      // The first file at bold weight or above is kept, not the nearest. A family with only a bold
      // file has it as both regular and bold.
      if (l.weight >= FC_WEIGHT_BOLD && !fam->hasBold) {
        fam->bold = FaceFile{l.path, l.index};
        fam->hasBold = true;
      }
    }
  }
  for (Family& f : s.families) {
    if (f.hasRegular) continue;  // only slanted files: draw with the first of them
    for (const Listed& l : listed)
      for (const std::string& n : l.names)
        if (!f.hasRegular && n == f.utf8) {
          f.regular = FaceFile{l.path, l.index};
          f.hasRegular = true;
        }
  }

  const size_t real = s.families.size();
  for (const FaceAlias& alias : kFaceAliases) {
    bool taken = false;
    for (const Family& f : s.families) taken |= f.utf8 == alias.name;
    if (taken) continue;
    for (const char* target : alias.families) {
      const Family* found = nullptr;
      for (size_t i = 0; i < real; ++i)
        if (s.families[i].utf8 == target && s.families[i].hasRegular) found = &s.families[i];
      if (!found) continue;
      // Copied before the push_back, which may move the vector and leave `found` dangling. The
      // copy keeps the file references, so alias and target share one open face.
      Family copy = *found;
      copy.utf8 = alias.name;
      SetFaceName(&copy.face, alias.name);
      s.families.push_back(std::move(copy));
      break;
    }
  }
  s.enumerated = true;
}

FT_Face OpenFace(const FaceFile& file) {
  FreeTypeState& s = State();
  SharedFace& shared = s.faces[{file.path, file.index}];
  if (!shared.face && FT_New_Face(s.library, file.path.c_str(), file.index, &shared.face) != 0) shared.face = nullptr;
  if (shared.face) ++shared.users;
  return shared.face;
}

// A face stays open while its fonts come and go (a rebuild of every font
// finds its faces ready, their tables loaded); the shutdown closes them.
void CloseFace(FT_Face face) {
  for (auto& [key, shared] : State().faces)
    if (shared.face == face && shared.users > 0) --shared.users;
}

// Rounds to nearest by adding half the divisor, for values that are not negative: Scale(7, 3, 2)
// is (21 + 1) / 2 = 11. A divisor of 0 or less gives 0.
int32_t Scale(int64_t value, int64_t num, int64_t den) {
  if (den <= 0) return 0;
  return static_cast<int32_t>((value * num + den / 2) / den);
}

}  // namespace

// The size belongs to the font; the face is only a counted use of the shared one. The two flags
// tell RealRenderGlyph to thicken or slant the outline.
struct RealFont {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  bool embolden = false;
  bool oblique = false;
  int32_t ascent = 0;
};

void RealEnumerateFaces(std::vector<PlatformFace>* out) {
  if (!Start()) return;
  Enumerate();
  for (const Family& f : State().families) out->push_back(f.face);
}

RealFont* RealCreateFont(const PlatformFontRequest& request, PlatformTextMetrics* metrics) {
  if (!Start()) return nullptr;
  FreeTypeState& s = State();
  if (!s.enumerated) Enumerate();
  char name[kFaceNameSize];
  std::memcpy(name, request.faceName, kFaceNameSize);
  // The request's array may be full with no NUL, which strcmp needs.
  name[kFaceNameSize - 1] = '\0';
  const Family* family = nullptr;
  for (const Family& f : s.families)
    if (f.hasRegular && std::strcmp(f.face.faceName, name) == 0) {
      family = &f;
      break;
    }
  if (!family) return nullptr;
  const bool bold = request.weight >= 600;
  FT_Face face = OpenFace(bold && family->hasBold ? family->bold : family->regular);
  if (!face) return nullptr;

  auto font = std::make_unique<RealFont>();
  font->face = face;
  font->embolden = bold && !family->hasBold;
  font->oblique = request.italic != 0;
  if (FT_New_Size(face, &font->size) != 0) {
    CloseFace(face);
    return nullptr;
  }
  // FT_Set_Pixel_Sizes changes the face's active size. Without this line it would resize whichever
  // font last used the shared face.
  FT_Activate_Size(font->size);

  // The height asked is the cell (the Windows ascent plus descent); the width
  // scales the face's average width.
  const int64_t upem = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  int64_t winAscent = face->ascender, winDescent = -face->descender, average = upem / 2;
  int64_t maxAdvance = face->max_advance_width;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      winAscent = os2->usWinAscent;
      winDescent = os2->usWinDescent;
    }
    if (os2->xAvgCharWidth > 0) average = os2->xAvgCharWidth;
  }
  if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA)))
    maxAdvance = hhea->advance_Width_Max;
  // Example: 1000 units per em, ascent 1160 and descent 288 make a cell of 1448. A height of 24
  // gives ppemY 17, since 24 * 1000 / 1448 is 16.6, and an ascent of 19, leaving 5 for the
  // descent.
  const int64_t cell = winAscent + winDescent > 0 ? winAscent + winDescent : upem;
  const int32_t ppemY = std::max<int32_t>(1, Scale(request.height, upem, cell));
  // Width 0 keeps the face's own proportions. Otherwise the average character is scaled to it:
  // width 12 with an average of 500 in 1000 units gives 24.
  const int32_t ppemX = request.width > 0 ? std::max<int32_t>(1, Scale(request.width, upem, average)) : ppemY;
  if (FT_Set_Pixel_Sizes(face, ppemX, ppemY) != 0) {
    FT_Done_Size(font->size);
    CloseFace(face);
    return nullptr;
  }
  metrics->height = request.height;
  metrics->ascent = Scale(winAscent, request.height, cell);
  // Taken as the remainder, so that rounding cannot make ascent and descent differ from the
  // height.
  metrics->descent = metrics->height - metrics->ascent;
  metrics->aveCharWidth = Scale(average, ppemX, upem);
  metrics->maxCharWidth = Scale(maxAdvance, ppemX, upem) + (font->embolden ? 1 : 0);
  metrics->weight = request.weight;
  font->ascent = metrics->ascent;
  return font.release();
}

void RealDeleteFont(RealFont* font) {
  if (!font) return;
  // Has to run while the face is open, since closing a face destroys its sizes; delete fonts
  // before RealShutdown.
  if (font->size) FT_Done_Size(font->size);
  CloseFace(font->face);
  delete font;
}

bool RealRenderGlyph(RealFont* font, uint32_t codePoint, RenderedGlyph* out) {
  FT_Face face = font->face;
  if (FT_Activate_Size(font->size) != 0) return false;
  const FT_UInt index = FT_Get_Char_Index(face, codePoint);
  const bool synth = font->embolden || font->oblique;
  // Embedded bitmaps are refused when bold or slant is made here, because both steps work on
  // outlines.
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | (synth ? FT_LOAD_NO_BITMAP : 0)) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  // Advances come in 1/64 pixel and are rounded: 13.5 pixels is 864, and (864 + 32) >> 6 is 14.
  int32_t advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (font->embolden) {
      // 64 is one pixel: stems grow sideways only, and the advance grows with them.
      FT_Outline_EmboldenXY(&slot->outline, 64, 0);
      advance += 1;
    }
    if (font->oblique) FT_GlyphSlot_Oblique(slot);
  }
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
  const FT_Bitmap& b = slot->bitmap;
  if (b.pixel_mode != FT_PIXEL_MODE_MONO && b.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
  out->buffer = b.buffer;
  out->width = static_cast<int32_t>(b.width);
  out->rows = static_cast<int32_t>(b.rows);
  out->pitch = b.pitch;
  out->pixelMode = b.pixel_mode == FT_PIXEL_MODE_MONO ? 1 : 2;
  out->left = slot->bitmap_left;
  // bitmap_top counts upward from the baseline. With an ascent of 19 and a top of 15, the bitmap
  // starts 4 rows below the cell's top.
  out->top = font->ascent - slot->bitmap_top;
  out->advance = advance;
  // A blank such as a space has no pixels but still succeeds, so its advance counts.
  if (!out->buffer) out->width = out->rows = 0;
  return true;
}

void RealWarmUp() { Fontconfig().Begin(true); }

void RealFinishWarmUp() { Fontconfig().Join(); }

// Ends the warm-up thread first, then closes faces before the library, because FT_Done_FreeType
// destroys faces still open. Clearing `started` lets the next use start FreeType again.
void RealShutdown() {
  RealFinishWarmUp();
  FreeTypeState& s = State();
  for (auto& [key, shared] : s.faces)
    if (shared.face) FT_Done_Face(shared.face);
  s.faces.clear();
  s.families.clear();
  s.enumerated = false;
  if (s.library) FT_Done_FreeType(s.library);
  s.library = nullptr;
  // Fontconfig stays loaded for the process: taken down and started again,
  // it loses a little memory each time.
  s.started = false;
}
