// demopics OUT
// Draws the demo game's pictures into OUT/Graph: a title and a room
// background (800 x 600), two stand pictures with soft alpha edges, an
// 800 x 200 message window panel, a sheet of sixteen 16 x 16 frame parts
// for boxes, the menus' pictures (the quit confirmation's panel and its
// button looks, the title choices' highlight and hit picture, two round
// buttons' cells and their hit map), and "cur.fbx": the software cursor's
// sheet (four frames of the mouse cursor in the top row, four of the
// page-wait icon below, on the cursor key colour, pure opaque green) packed
// as an FBX container.
// Exit status 0, or 2 with one line on standard error.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "resources/fbx.h"
#include "tool_help.h"

namespace {

struct Picture {
  int w, h;
  std::vector<uint32_t> px;  // 0xAARRGGBB
  Picture(int width, int height, uint32_t fill = 0) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};

uint32_t Argb(int a, int r, int g, int b) {
  auto c = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

void FillRect(Picture& p, int x0, int y0, int x1, int y1, uint32_t v) {
  for (int y = std::max(0, y0); y < std::min(p.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.w, x1); ++x) p.at(x, y) = v;
}

// A vertical gradient with soft circles: something for the eye to follow.
Picture Background(int r0, int g0, int b0, int r1, int g1, int b1, int seed) {
  Picture p(800, 600);
  for (int y = 0; y < 600; ++y) {
    const double t = y / 599.0;
    for (int x = 0; x < 800; ++x)
      p.at(x, y) = Argb(255, int(r0 + (r1 - r0) * t), int(g0 + (g1 - g0) * t), int(b0 + (b1 - b0) * t));
  }
  for (int k = 0; k < 12; ++k) {
    const int cx = (k * 137 + seed * 61) % 800, cy = (k * 89 + seed * 37) % 600, r = 30 + (k * 23) % 60;
    for (int y = cy - r; y < cy + r; ++y) {
      for (int x = cx - r; x < cx + r; ++x) {
        if (x < 0 || y < 0 || x >= 800 || y >= 600) continue;
        const double d = std::hypot(x - cx, y - cy) / r;
        if (d >= 1.0) continue;
        uint32_t& v = p.at(x, y);
        const double lift = 0.25 * (1.0 - d);
        v = Argb(255, int(((v >> 16) & 0xFF) + 255 * lift), int(((v >> 8) & 0xFF) + 255 * lift),
                 int((v & 0xFF) + 255 * lift));
      }
    }
  }
  return p;
}

// A stand picture: a body and a head of one colour, edges fading to clear.
Picture Stand(int r, int g, int b) {
  Picture p(300, 500);
  auto blob = [&](double cx, double cy, double rx, double ry) {
    for (int y = 0; y < p.h; ++y) {
      for (int x = 0; x < p.w; ++x) {
        const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
        const int a = d < 0.9 ? 255 : d < 1.0 ? int(255 * (1.0 - d) / 0.1) : 0;
        if (a > int(p.at(x, y) >> 24)) p.at(x, y) = Argb(a, int(r * (1.1 - 0.3 * d)), int(g * (1.1 - 0.3 * d)), b);
      }
    }
  };
  blob(150, 320, 110, 180);
  blob(150, 110, 70, 80);
  return p;
}

Picture Window() {
  Picture p(800, 200, Argb(160, 16, 24, 48));
  FillRect(p, 0, 0, 800, 3, Argb(255, 200, 200, 255));
  FillRect(p, 0, 197, 800, 200, Argb(255, 200, 200, 255));
  return p;
}

// Sixteen 16 x 16 parts in one row: corners, edges and the middle of a
// box, row kinds first, second, middle, last by column kinds the same.
Picture Parts() {
  Picture p(16 * 16, 16);
  for (int i = 0; i < 16; ++i) {
    const int row = i / 4, col = i % 4;
    const uint32_t fill = Argb(255, 40 + 40 * row, 40 + 40 * col, 160);
    FillRect(p, i * 16, 0, i * 16 + 16, 16, fill);
    if (row == 0) FillRect(p, i * 16, 0, i * 16 + 16, 2, Argb(255, 255, 255, 255));
    if (row == 3) FillRect(p, i * 16, 14, i * 16 + 16, 16, Argb(255, 255, 255, 255));
    if (col == 0) FillRect(p, i * 16, 0, i * 16 + 2, 16, Argb(255, 255, 255, 255));
    if (col == 3) FillRect(p, i * 16 + 14, 0, i * 16 + 16, 16, Argb(255, 255, 255, 255));
  }
  return p;
}

// A panel with a border of `edge` pixels.
Picture Panel(int w, int h, int edge, uint32_t fill, uint32_t border) {
  Picture p(w, h, border);
  FillRect(p, edge, edge, w - edge, h - edge, fill);
  return p;
}

// The quit confirmation's panel (320 x 150) and its button looks: a
// 120 x 40 button, normal above and lit below.
Picture ConfirmPanel() { return Panel(320, 150, 3, Argb(255, 250, 246, 232), Argb(255, 120, 90, 60)); }
Picture ChoiceButton() {
  Picture p(120, 80);
  const Picture normal = Panel(120, 40, 2, Argb(255, 226, 220, 206), Argb(255, 140, 120, 100));
  const Picture lit = Panel(120, 40, 2, Argb(255, 255, 222, 130), Argb(255, 200, 120, 40));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      p.at(x, y) = normal.px[static_cast<size_t>(y) * 120 + x];
      p.at(x, y + 40) = lit.px[static_cast<size_t>(y) * 120 + x];
    }
  return p;
}

// A pill of w x h (round ends): inside gives its alpha and colour.
template <class Colour>
Picture Pill(int w, int h, Colour colour) {
  Picture p(w, h);
  const double r = h / 2.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double cx = x + 0.5 < r ? r : x + 0.5 > w - r ? w - r : x + 0.5;
      if (std::hypot(x + 0.5 - cx, y + 0.5 - r) <= r) p.at(x, y) = colour(x);
    }
  return p;
}
// The title choices' highlight, a warm bar fading to its ends, and their
// hit picture: the same pill, opaque.
Picture TitleHighlight() {
  return Pill(200, 40, [](int x) { return Argb(90 + 70 * std::min(x, 199 - x) / 100, 255, 236, 150); });
}
Picture TitleHit() {
  return Pill(200, 40, [](int) { return Argb(255, 255, 255, 255); });
}

// Two round buttons' cells, 56 x 56 each: state 0, state 0 under the
// mouse, state 1 (enabled), state 1 under the mouse.
Picture ButtonCells() {
  Picture p(4 * 56, 56);
  const uint32_t fills[4] = {Argb(255, 140, 140, 150), Argb(255, 175, 175, 185), Argb(255, 70, 110, 200),
                             Argb(255, 250, 210, 80)};
  for (int c = 0; c < 4; ++c)
    for (int y = 0; y < 56; ++y)
      for (int x = 0; x < 56; ++x) {
        const double d = std::hypot(x + 0.5 - 28, y + 0.5 - 28);
        if (d <= 26) p.at(56 * c + x, y) = d > 23 ? Argb(255, 250, 250, 250) : fills[c];
      }
  return p;
}
// Their hit map, 236 x 108: bits 2 to 7 of a pixel name the button (1 for
// button 0, 2 for button 1), 0 none; the buttons stand at (46, 25) and
// (134, 25) of it.
Picture ButtonMap() {
  Picture p(236, 108);
  for (int b = 0; b < 2; ++b)
    for (int y = 0; y < 56; ++y)
      for (int x = 0; x < 56; ++x)
        if (std::hypot(x + 0.5 - 28, y + 0.5 - 28) <= 26) p.at(46 + 88 * b + x, 25 + y) = Argb(255, 0, 0, (b + 1) << 2);
  return p;
}

constexpr uint32_t kKeyGreen = 0xFF00FF00u;  // the cursor sheet's transparent colour

// Frames of 32 x 32: an arrow that pulses, and a page-wait triangle that bobs.
Picture CursorSheet() {
  Picture p(128, 64, kKeyGreen);
  for (int f = 0; f < 4; ++f) {
    const int ox = f * 32;
    const uint32_t edge = Argb(255, 0, 0, 0), body = Argb(255, 255, 255 - 30 * f, 255 - 60 * f);
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x <= y / 2 + y / 4 && x < 20; ++x) p.at(ox + x, y) = x == 0 || x == y / 2 + y / 4 ? edge : body;
    }
    const int oy = 32 + (f == 1 || f == 2 ? 3 : 0);
    for (int y = 0; y < 12; ++y)
      for (int x = y; x < 24 - y; ++x) p.at(ox + 4 + x, oy + 8 + y) = Argb(255, 255, 220, 60);
  }
  return p;
}

bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool Encode(const Picture& p, bool alpha, std::vector<uint8_t>* png) {
  return PlatformPngEncode(reinterpret_cast<const uint8_t*>(p.px.data()), p.w * 4, static_cast<uint32_t>(p.w),
                           static_cast<uint32_t>(p.h), alpha, png);
}

}  // namespace

constexpr char kHelp[] =
    "usage: demopics OUT\n"
    "Draws the demo game's pictures into OUT/Graph (made when missing): the title\n"
    "and the room (800 x 600), two stand pictures with soft edges, a window panel,\n"
    "a sheet of sixteen 16 x 16 box parts, the menus' pictures (the quit\n"
    "confirmation's panel and buttons, the title choices' highlight and hit\n"
    "picture, two round buttons and their hit map), and the software cursor's\n"
    "sheet cur.fbx (the mouse cursor's four frames over the page-wait icon's four).\n"
    "\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 drawn, 2 bad arguments or a picture that cannot be written.\n";

int main(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) return PrintHelp(kHelp);
  if (argc != 2) {
    std::fprintf(stderr, "usage: demopics OUT (demopics --help says more)\n");
    return 2;
  }
  const std::filesystem::path graph = std::filesystem::path(argv[1]) / "Graph";
  std::error_code ec;
  std::filesystem::create_directories(graph, ec);
  if (ec) {
    std::fprintf(stderr, "demopics: %s: %s\n", graph.string().c_str(), ec.message().c_str());
    return 2;
  }
  struct Item {
    const char* name;
    Picture picture;
    bool alpha;
  };
  const Item items[] = {
      // Light, so that the black words the demo prints on it stand out.
      {"title.png", Background(190, 205, 235, 235, 215, 240, 1), false},
      {"room.png", Background(60, 50, 40, 140, 110, 80, 2), false},
      {"stand_a.png", Stand(240, 150, 150), true},
      {"stand_b.png", Stand(150, 180, 240), true},
      {"window.png", Window(), true},
      {"parts.png", Parts(), false},
      {"confirm.png", ConfirmPanel(), false},
      {"choice.png", ChoiceButton(), false},
      {"title_hl.png", TitleHighlight(), true},
      {"title_hit.png", TitleHit(), true},
      {"buttons.png", ButtonCells(), true},
      {"buttons_map.png", ButtonMap(), true},
  };
  std::vector<uint8_t> png;
  for (const Item& item : items) {
    if (!Encode(item.picture, item.alpha, &png) || !WriteBytes(graph / item.name, png)) {
      std::fprintf(stderr, "demopics: %s: cannot write the picture\n", (graph / item.name).string().c_str());
      return 2;
    }
  }
  if (!Encode(CursorSheet(), false, &png)) {
    std::fprintf(stderr, "demopics: the cursor sheet could not be encoded\n");
    return 2;
  }
  if (!WriteBytes(graph / "cur.fbx", EncodeFbx(png.data(), png.size(), "PNG"))) {
    std::fprintf(stderr, "demopics: %s: cannot write the cursor sheet\n", (graph / "cur.fbx").string().c_str());
    return 2;
  }
  return 0;
}
