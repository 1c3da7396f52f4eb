// demopics OUT
// Draws the demo game's pictures into OUT/Graph: a title and a room
// background (800 x 600), stand pictures with soft alpha edges (one also
// waving), an 800 x 200 message window panel, a sheet of sixteen 16 x 16
// frame parts for boxes, a strip of digit cells for a counter, a grey
// gradient for a wipe, a strip of water in sixteen colour classes for a
// palette, a radial map for a ripple, a snowflake and a sparkle for the
// particles, the menus' pictures (the quit confirmation's panel and its
// button looks, the title choices' highlights, lit and dimmed, and their hit
// picture, two round buttons' cells and their hit map), the backlog's panel
// and its sheet of controls, "cur.fbx": the software cursor's sheet (four
// frames of the mouse cursor in the top row, four of the page-wait icon
// below, on the cursor key colour, pure opaque green) packed as an FBX
// container, and the two speakers' faces "face01.FBX" and "face02.FBX"
// (four 96 x 96 cells each) packed the same way; the map screen's pins,
// their mask, the map, its hit picture and the places' name plates
// (mppos001 to mppos003, and the empty mppos999); and the calendar panel's
// sheet, plain and for a holiday.
// Exit status 0, or 2 with one line on standard error.
#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// The calendar panel's sheet, 300 x 92, twice: a day of a desk calendar
// (cream paper, a red rule along its top, two binder rings, a soft fold at
// the bottom) above, the same sheet for a holiday (pink) below.
Picture CalendarSheet() {
  Picture p(300, 184);
  for (int half = 0; half < 2; ++half) {
    const int top = half * 92;
    const uint32_t paper = half ? Argb(255, 255, 216, 216) : Argb(255, 247, 247, 228);
    FillRect(p, 0, top, 300, top + 92, paper);
    FillRect(p, 0, top, 300, top + 4, Argb(255, 200, 60, 60));
    for (int y = 84; y < 92; ++y) {
      const int shade = (y - 84) * 6;
      const uint32_t v = p.at(0, top + y);
      FillRect(p, 0, top + y, 300, top + y + 1,
               Argb(255, int((v >> 16) & 0xFF) - shade, int((v >> 8) & 0xFF) - shade, int(v & 0xFF) - shade));
    }
    for (int ring : {90, 210})
      for (int y = 0; y < 10; ++y)
        for (int x = -5; x <= 5; ++x)
          if (x * x + (y - 4) * (y - 4) <= 25 && x * x + (y - 4) * (y - 4) >= 9) p.at(ring + x, top + y) = Argb(255, 120, 120, 130);
  }
  return p;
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

// A stand picture: a body and a head of one colour, edges fading to clear;
// in the waving pose an arm is raised beside the head.
Picture Stand(int r, int g, int b, bool waving = false) {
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
  if (waving) {
    blob(245, 150, 26, 60);
    blob(250, 82, 24, 24);
  }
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
// The title choices' highlights, 200 x 80: a warm bar fading to its ends
// above, the same bar in grey below for a choice that cannot be taken; and
// their hit picture: the same pill, opaque, in both rows.
Picture Stacked(Picture top, Picture bottom) {
  Picture p(top.w, top.h + bottom.h);
  for (int y = 0; y < top.h; ++y)
    for (int x = 0; x < top.w; ++x) p.at(x, y) = top.at(x, y);
  for (int y = 0; y < bottom.h; ++y)
    for (int x = 0; x < bottom.w && x < top.w; ++x) p.at(x, top.h + y) = bottom.at(x, y);
  return p;
}
Picture TitleHighlight() {
  return Stacked(Pill(200, 40, [](int x) { return Argb(90 + 70 * std::min(x, 199 - x) / 100, 255, 236, 150); }),
                 Pill(200, 40, [](int x) { return Argb(60 + 50 * std::min(x, 199 - x) / 100, 170, 170, 180); }));
}
Picture TitleHit() {
  const Picture pill = Pill(200, 40, [](int) { return Argb(255, 255, 255, 255); });
  return Stacked(pill, pill);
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

// The chips' pictures, drawn added to the screen, so black adds nothing: a
// snowflake, a soft white disc fading to its rim, and a sparkle, a golden
// glow with four rays.
Picture Flake() {
  Picture p(32, 32, Argb(255, 0, 0, 0));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double d = std::hypot(x - 15.5, y - 15.5) / 15.5;
      if (d >= 1.0) continue;
      const int v = int(255 * std::pow(1.0 - d, 1.5));
      p.at(x, y) = Argb(255, v, v, v);
    }
  return p;
}

Picture Sparkle() {
  Picture p(32, 32, Argb(255, 0, 0, 0));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double dx = std::fabs(x - 15.5), dy = std::fabs(y - 15.5);
      const double rays = std::max(std::exp(-dx / 1.2) * std::exp(-dy / 7.0), std::exp(-dy / 1.2) * std::exp(-dx / 7.0));
      const double glow = std::exp(-std::hypot(dx, dy) / 3.0);
      const double v = std::min(1.0, rays + glow);
      p.at(x, y) = Argb(255, int(255 * v), int(225 * v), int(140 * v));
    }
  return p;
}

// The digit strip of the corner counter: twelve 16 x 24 cells (the digits
// 0 to 9, then minus and plus) of seven-segment glyphs, light on clear.
Picture Digits() {
  constexpr int kCellW = 16, kCellH = 24;
  Picture p(12 * kCellW, kCellH);
  // Segments a to g as bits 0 to 6: top, top right, bottom right, bottom,
  // bottom left, top left, middle.
  const int shapes[12] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F, 0x40, 0x40};
  const uint32_t ink = Argb(255, 250, 240, 200), edge = Argb(160, 40, 30, 10);
  for (int g = 0; g < 12; ++g) {
    const int ox = g * kCellW;
    // An edge one pixel round each segment first, then the ink.
    auto segment = [&](int pass, int x0, int y0, int x1, int y1) {
      if (pass == 0)
        FillRect(p, ox + x0 - 1, y0 - 1, ox + x1 + 1, y1 + 1, edge);
      else
        FillRect(p, ox + x0, y0, ox + x1, y1, ink);
    };
    struct Seg {
      int x0, y0, x1, y1;
    };
    const Seg segs[7] = {{4, 2, 12, 4},  {12, 4, 14, 11}, {12, 13, 14, 20}, {4, 20, 12, 22},
                         {2, 13, 4, 20}, {2, 4, 4, 11},   {4, 11, 12, 13}};
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k < 7; ++k) {
        if (!(shapes[g] >> k & 1)) continue;
        const Seg& sg = segs[k];
        segment(pass, sg.x0, sg.y0, sg.x1, sg.y1);
      }
      if (g == 11) segment(pass, 7, 7, 9, 17);  // the plus's upright
    }
  }
  return p;
}

// The wipe's mask: grey from black at the top left to white at the bottom
// right, in the blue channel as in the others.
Picture WipeMask() {
  Picture p(800, 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const int g = (x * 3 + y * 2) * 255 / (799 * 3 + 599 * 2);
      p.at(x, y) = Argb(255, g, g, g);
    }
  return p;
}

// A face picture: four 96 x 96 cells of one character's face (calm, smiling,
// surprised, eyes closed) over a round light backdrop, clear around it.
Picture Face(int hairR, int hairG, int hairB, int backR, int backG, int backB) {
  constexpr int kCell = 96;
  Picture p(4 * kCell, kCell);
  auto ellipse = [](double x, double y, double cx, double cy, double rx, double ry) {
    return std::hypot((x - cx) / rx, (y - cy) / ry);
  };
  for (int e = 0; e < 4; ++e) {
    const int ox = e * kCell;
    for (int y = 0; y < kCell; ++y) {
      for (int x = 0; x < kCell; ++x) {
        const double fx = x + 0.5, fy = y + 0.5;
        const double back = ellipse(fx, fy, 48, 48, 46, 46);
        if (back >= 1.0) continue;
        uint32_t v = Argb(255, backR, backG, backB);
        const double head = ellipse(fx, fy, 48, 56, 28, 32);
        const double hair = ellipse(fx, fy, 48, 44, 34, 30);
        if (head < 1.0) v = Argb(255, 250, 222, 196);
        if (hair < 1.0 && (fy < 40 || head >= 1.0)) v = Argb(255, hairR, hairG, hairB);
        // Eyes at (38, 56) and (58, 56).
        for (int side = 0; side < 2; ++side) {
          const double ex = side ? 58 : 38, ey = 56;
          const bool eye = e == 2   ? ellipse(fx, fy, ex, ey, 4.5, 5.5) < 1.0
                           : e == 3 ? std::fabs(fy - ey - 1) < 1.0 && std::fabs(fx - ex) < 5
                           : e == 1 ? std::fabs(ellipse(fx, fy, ex, ey + 2, 5, 4) - 1.0) < 0.25 && fy < ey + 2
                                    : ellipse(fx, fy, ex, ey, 3, 4) < 1.0;
          if (eye) v = Argb(255, 40, 30, 30);
        }
        // The mouth under them.
        const bool mouth = e == 1   ? std::fabs(ellipse(fx, fy, 48, 70, 9, 6) - 1.0) < 0.2 && fy > 70
                           : e == 2 ? std::fabs(ellipse(fx, fy, 48, 74, 4, 5) - 1.0) < 0.3
                                    : std::fabs(fy - 74) < 1.0 && std::fabs(fx - 48) < 6;
        if (mouth) v = Argb(255, 170, 60, 60);
        // Soft edge of the backdrop.
        const int a = back > 0.96 ? int(255 * (1.0 - back) / 0.04) : 255;
        p.at(ox + x, y) = (v & 0x00FFFFFFu) | static_cast<uint32_t>(a) << 24;
      }
    }
  }
  return p;
}

// The backlog's controls on one sheet: the thumb (16 x 240) and the range
// bar (8 x 240) at the left, then rows of five 24 x 24 states (off, normal,
// under the mouse, on, on under the mouse) of the close, scroll-up,
// scroll-down and voice buttons.
Picture BacklogSheet() {
  Picture p(256, 240);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int edge = x == 0 || x == 15 ? 60 : 0;
      p.at(x, y) = Argb(230, 150 + 4 * x - edge, 190 + 3 * x - edge, 250 - edge);
    }
    for (int x = 16; x < 24; ++x) p.at(x, y) = Argb(120, 255, 240, 200);
  }
  for (int row = 0; row < 4; ++row) {
    for (int state = 0; state < 5; ++state) {
      const int ox = 32 + 24 * state, oy = 24 * row;
      const bool off = state == 0, hover = state == 2 || state == 4, on = state >= 3;
      const uint32_t face = off ? Argb(200, 90, 90, 100) : hover ? Argb(240, 120, 150, 230) : Argb(230, 60, 80, 150);
      const uint32_t ink = off ? Argb(255, 140, 140, 150) : on ? Argb(255, 255, 230, 90) : Argb(255, 240, 240, 255);
      for (int y = 1; y < 23; ++y)
        for (int x = 1; x < 23; ++x) p.at(ox + x, oy + y) = face;
      for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 24; ++x) {
          bool mark = false;
          const int dx = x - 12, dy = y - 12;
          if (row == 0) mark = (std::abs(dx - dy) < 2 || std::abs(dx + dy) < 2) && std::abs(dx) < 7;
          if (row == 1) mark = dy >= -5 && dy <= 4 && std::abs(dx) <= (dy + 5) * 7 / 9;
          if (row == 2) mark = dy >= -4 && dy <= 5 && std::abs(dx) <= (5 - dy) * 7 / 9;
          if (row == 3) {
            mark = (dx >= -7 && dx <= -4 && std::abs(dy) <= 3) || (dx > -4 && dx <= 0 && std::abs(dy) <= 3 - dx);
            if (on) mark = mark || (std::fabs(std::hypot(dx + 2, dy) - 7) < 1.0 && dx > 1) ||
                           (std::fabs(std::hypot(dx + 2, dy) - 10.5) < 1.0 && dx > 3);
          }
          if (mark) p.at(ox + x, oy + y) = ink;
        }
      }
    }
  }
  return p;
}

// The backlog's panel (720 x 390): dark, framed, with the thumb's groove
// on the right.
Picture BacklogPanel() {
  Picture p(720, 390, Argb(255, 18, 24, 44));
  FillRect(p, 0, 0, 720, 2, Argb(255, 170, 180, 230));
  FillRect(p, 0, 388, 720, 390, Argb(255, 170, 180, 230));
  FillRect(p, 0, 0, 2, 390, Argb(255, 170, 180, 230));
  FillRect(p, 718, 0, 720, 390, Argb(255, 170, 180, 230));
  FillRect(p, 638, 64, 672, 300, Argb(255, 8, 12, 26));
  return p;
}

// The water strip drawn through a palette: the blue byte's low four bits are
// a colour class, in diagonal bands bent by a wave; the high four bits the
// depth (the palette colours each class alike at every depth).
Picture Water() {
  Picture p(222, 96);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const int wave = static_cast<int>(std::lround(2.5 * std::sin(x / 11.0 + y / 7.0)));
      const int klass = (x / 6 + y / 4 + wave + 64) & 15;
      p.at(x, y) = Argb(255, 0, 0, (y * 16 / p.h) << 4 | klass);
    }
  return p;
}

// The ripple's map, centred at (400, 260) of the room: blue the distance
// (255 at 480 pixels and beyond), green the direction in sevenths of a turn
// (its top three bits), red full.
Picture RippleMap() {
  Picture p(800, 600);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const double dx = x - 400, dy = y - 260;
      const double turn = std::atan2(dy, dx) / (2 * M_PI) + (dy < 0 ? 1.0 : 0.0);
      const int direction = static_cast<int>(turn * 7 + 0.5) % 8;
      p.at(x, y) = Argb(255, 255, direction << 5 | 16, static_cast<int>(std::hypot(dx, dy) * 255 / 480));
    }
  return p;
}

constexpr uint32_t kKeyGreen = 0xFF00FF00u;  // the cursor sheet's transparent colour

// Frames of 32 x 32: an arrow that pulses, and a page-wait triangle that bobs.
// The map screen's pictures. The places stand at (200, 250), (420, 380)
// and (540, 175).
constexpr int kMapPlaces[3][2] = {{200, 250}, {420, 380}, {540, 175}};

// A pin 32 x 40 (its foot at the bottom middle) in one of four cells: two
// frames of a plain pin, two of a lit one.
bool InPin(int x, int y) { return std::hypot(x - 16.0, y - 14.0) < 12.0 || (std::abs(x - 16) < 3 && y >= 14 && y < 40); }
Picture MapMarks() {
  Picture p(128, 40);
  const uint32_t colours[4] = {Argb(255, 220, 60, 50), Argb(255, 250, 110, 90), Argb(255, 255, 220, 60),
                               Argb(255, 255, 250, 160)};
  for (int c = 0; c < 4; ++c)
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 32; ++x)
        if (InPin(x, y)) p.at(c * 32 + x, y) = std::hypot(x - 12.0, y - 10.0) < 4.0 ? Argb(255, 255, 255, 255) : colours[c];
  return p;
}
// The pins' mask: its blue channel is their opacity.
Picture MapMask() {
  Picture p(128, 40, Argb(255, 0, 0, 0));
  for (int c = 0; c < 4; ++c)
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 32; ++x)
        if (InPin(x, y)) p.at(c * 32 + x, y) = Argb(255, 0, 0, 255);
  return p;
}
// Land, a river and roads between the places.
Picture MapBackdrop() {
  Picture p(800, 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const double river = std::abs(x - 300 - 80 * std::sin(y / 90.0));
      p.at(x, y) = river < 18 ? Argb(255, 70, 120, 200) : Argb(255, 120 + (x * 7 + y * 3) % 20, 170, 100);
    }
  for (int i = 0; i < 3; ++i) {
    const int* a = kMapPlaces[i];
    const int* b = kMapPlaces[(i + 1) % 3];
    for (int k = 0; k <= 400; ++k) {
      const int x = a[0] + (b[0] - a[0]) * k / 400, y = a[1] + (b[1] - a[1]) * k / 400;
      FillRect(p, x - 3, y - 3, x + 3, y + 3, Argb(255, 210, 190, 140));
    }
  }
  return p;
}
// The places' hit areas: place k (1 to 3) in red 16 k + 8, clear elsewhere.
// The map reads these colours less one (the key of its hit picture), so the
// red byte divided by 16 stays k.
Picture MapHit() {
  Picture p(800, 600, 0);
  for (int i = 0; i < 3; ++i)
    for (int y = kMapPlaces[i][1] - 60; y < kMapPlaces[i][1] + 30; ++y)
      for (int x = kMapPlaces[i][0] - 50; x < kMapPlaces[i][0] + 50; ++x)
        if (x >= 0 && y >= 0 && x < 800 && y < 600) p.at(x, y) = Argb(255, 16 * (i + 1) + 8, 0, 0);
  return p;
}
// A place's name plate (the highlight): 160 x 48 in the place's colour;
// mppos999 is an empty one.
Picture MapPlate(int r, int g, int b) {
  Picture p = Panel(160, 48, 3, Argb(235, r, g, b), Argb(255, 255, 255, 255));
  FillRect(p, 20, 20, 140, 28, Argb(255, 255, 255, 255));
  return p;
}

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
    "and the room (800 x 600), stand pictures with soft edges (one also waving),\n"
    "a window panel, a sheet of sixteen 16 x 16 box parts, a digit strip, a\n"
    "wipe's gradient, a water strip of colour classes, a ripple's radial map, a\n"
    "snowflake and a sparkle (32 x 32, on black, for the particles drawn added to\n"
    "the screen), the menus' pictures (a confirmation panel, button looks, the\n"
    "title choices' highlights, lit and dimmed, and hit picture, round buttons and\n"
    "their hit map), the backlog's panel and controls, the software cursor's sheet\n"
    "cur.fbx (the mouse cursor's four frames over the page-wait icon's four) and\n"
    "the faces face01.FBX and face02.FBX, and the map screen's pins, pin mask, map,\n"
    "hit picture and name plates (mppos001 to mppos003, mppos999 empty), and the\n"
    "calendar panel's sheet, plain and for a holiday.\n"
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
      {"stand_b2.png", Stand(150, 180, 240, true), true},
      {"ch01001.png", Stand(150, 220, 160), true},
      {"room_b.png", Background(30, 40, 80, 90, 130, 170, 3), false},
      {"window.png", Window(), true},
      {"parts.png", Parts(), false},
      {"flake.png", Flake(), false},
      {"sparkle.png", Sparkle(), false},
      {"digits.png", Digits(), true},
      {"wipe.png", WipeMask(), false},
      {"backlog.png", BacklogSheet(), true},
      {"logpanel.png", BacklogPanel(), true},
      {"water.png", Water(), false},
      {"ripple.png", RippleMap(), false},
      {"confirm.png", ConfirmPanel(), false},
      {"choice.png", ChoiceButton(), false},
      {"title_hl.png", TitleHighlight(), true},
      {"titlehit.png", TitleHit(), true},
      {"buttons.png", ButtonCells(), true},
      {"btnmap.png", ButtonMap(), true},
      {"mappins.png", MapMarks(), true},
      {"map_mask.png", MapMask(), false},
      {"map.png", MapBackdrop(), false},
      {"calsheet.png", CalendarSheet(), false},
      {"map_hit.png", MapHit(), true},
      {"mppos999.png", Picture(8, 8, 0), true},
      {"mppos001.png", MapPlate(200, 80, 60), true},
      {"mppos002.png", MapPlate(60, 120, 200), true},
      {"mppos003.png", MapPlate(80, 160, 80), true},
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
  // The two speakers' faces, FBX containers as the face escape loads them.
  const struct {
    const char* name;
    Picture picture;
  } faces[] = {
      {"face01.FBX", Face(120, 60, 40, 255, 232, 236)},
      {"face02.FBX", Face(40, 50, 70, 226, 236, 255)},
  };
  for (const auto& f : faces) {
    if (!Encode(f.picture, true, &png) || !WriteBytes(graph / f.name, EncodeFbx(png.data(), png.size(), "PNG"))) {
      std::fprintf(stderr, "demopics: %s: cannot write the face\n", (graph / f.name).string().c_str());
      return 2;
    }
  }
  return 0;
}
