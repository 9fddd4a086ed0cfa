// make_icon: draws the application icon with the game's own graphics layer
// (an attacker, as the object loop draws it, on black) and writes it as the
// files the build installs and compiles in:
//
//   make_icon DIR
//   make_icon DIR N...
//
// writes DIR/icon-N.png for every size of the icon theme, DIR/icon.svg (the
// same picture as pixel rectangles, for the scalable size) and
// DIR/window_icon.inc (the colour indices of the window's icon, as C++) and
// DIR/icon.ico (every size in one Windows icon, for the programs' resources).
// With sizes given (the web page's icons), writes DIR/icon-N.png for each,
// N a multiple of 32 from 32 to 1024, and nothing else.
// Exit status 0, or 1 with one line on standard error when a file cannot be
// written.

#ifdef __EMSCRIPTEN__
#include <sys/stat.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "objects/draw.h"
#include "platform/draw/surface.h"
#include "platform/os/png.h"
#include "platform/seam/backend.h"

namespace {

using kalvex::plat::Surface;

// The attacker is drawn at a small size of its own and each of its pixels
// becomes a block of the icon's pixels, so the icon shows the game's chunky
// pixels at every size instead of a thin outline lost in a large square.
struct Design {
  int side;     // pixels of the drawing
  double size;  // the attacker's size in the game's units
};
constexpr Design kSmall{16, 1.5};
constexpr Design kMedium{24, 2};
constexpr Design kLarge{32, 3};

struct Size {
  int pixels;
  Design design;
};
constexpr Size kSizes[] = {
    {16, kSmall}, {24, kMedium}, {32, kLarge}, {48, kMedium}, {64, kLarge}, {128, kLarge}, {256, kLarge},
};
constexpr int kWindowIcon = 64;  // the picture the window sets as its own icon

// The design drawn on black by the game's drawing calls.
Surface draw(const Design& d) {
  Surface& screen = kalvex::plat::screen();
  screen.resize(d.side, d.side);
  const double centre = (d.side - 1) / 2.0;
  kalvex::draw_attacker(centre, centre, d.size, 12);  // attackers are always light red
  return screen;
}

// The design blown up by whole pixels to `pixels` a side.
Surface render(const Size& s) {
  const Surface small = draw(s.design);
  const int k = s.pixels / s.design.side;
  Surface out;
  out.resize(s.pixels, s.pixels);
  for (int y = 0; y < s.pixels; ++y)
    for (int x = 0; x < s.pixels; ++x) out.write(x, y, small.at(x / k, y / k));
  return out;
}

std::string hex_colour(std::uint8_t index) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(kalvex::plat::kPalette[index]));
  return buf;
}

// The picture as an SVG of one rectangle per run of equal pixels in a row.
std::string svg(const Surface& s) {
  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << s.width << "\" height=\"" << s.height
    << "\" viewBox=\"0 0 " << s.width << ' ' << s.height << "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width;) {
      const std::uint8_t c = s.at(x, y);
      int end = x + 1;
      while (end < s.width && s.at(end, y) == c) ++end;
      o << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x << "\" height=\"1\" fill=\""
        << hex_colour(c) << "\"/>\n";
      x = end;
    }
  }
  o << "</svg>\n";
  return o.str();
}

// The window icon's colour indices as a C++ fragment for the window backend.
std::string window_icon(const Surface& s) {
  std::ostringstream o;
  o << "// Made by make_icon at build time: the window's icon, one colour index a pixel.\n"
    << "constexpr int kIconWidth = " << s.width << ";\n"
    << "constexpr int kIconHeight = " << s.height << ";\n"
    << "constexpr unsigned char kIconPixels[] = {\n";
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) o << static_cast<int>(s.at(x, y)) << ',';
    o << '\n';
  }
  o << "};\n";
  return o.str();
}

void put16(std::string& o, unsigned v) {
  o += static_cast<char>(v & 0xFF);
  o += static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& o, std::uint32_t v) {
  put16(o, v & 0xFFFF);
  put16(o, v >> 16);
}

// One image of an icon file as a bitmap: its header (of twice the height,
// for the mask), the pixels bottom row first as opaque BGRA, then the
// transparency mask, all clear.
std::string ico_bitmap(const Surface& s) {
  std::string o;
  put32(o, 40);
  put32(o, static_cast<std::uint32_t>(s.width));
  put32(o, static_cast<std::uint32_t>(2 * s.height));
  put16(o, 1);                              // planes
  put16(o, 32);                             // bits a pixel
  for (int i = 0; i < 6; ++i) put32(o, 0);  // no compression, sizes and palette unset
  for (int y = s.height - 1; y >= 0; --y) {
    for (int x = 0; x < s.width; ++x) put32(o, kalvex::plat::kPalette[s.at(x, y)] | 0xFF000000u);
  }
  const int mask_row = (s.width + 31) / 32 * 4;
  o.append(static_cast<std::size_t>(mask_row) * s.height, '\0');
  return o;
}

// A Windows icon file of the pictures: bitmaps, and for 256 pixels the PNG
// file itself, as Windows takes sizes that large.
std::string ico(const std::vector<std::pair<int, std::string>>& images) {
  std::string o;
  put16(o, 0);
  put16(o, 1);  // an icon
  put16(o, static_cast<unsigned>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const auto& [side, data] : images) {
    o += static_cast<char>(side >= 256 ? 0 : side);  // 0 stands for 256
    o += static_cast<char>(side >= 256 ? 0 : side);
    o += '\0';  // no palette
    o += '\0';
    put16(o, 1);
    put16(o, 32);
    put32(o, static_cast<std::uint32_t>(data.size()));
    put32(o, offset);
    offset += static_cast<std::uint32_t>(data.size());
  }
  for (const auto& image : images) o += image.second;
  return o;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_text(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  f.close();
  if (!f) {
    std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool write_icon(const std::string& dir, const Size& s) {
  const std::string path = dir + "/icon-" + std::to_string(s.pixels) + ".png";
  std::string error;
  if (kalvex::plat::write_png(path, render(s), error)) return true;
  std::fprintf(stderr, "make_icon: %s\n", error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_icon DIR [SIZE...]\n");
    return 2;
  }
#ifdef __EMSCRIPTEN__
  // Under node the runtime starts with a file mode mask of 0777, which would
  // leave the icons unreadable to a web server.
  ::umask(022);
#endif
  const std::string dir = argv[1];
  if (argc > 2) {
    for (int i = 2; i < argc; ++i) {
      const int n = std::atoi(argv[i]);
      if (n < kLarge.side || n > 1024 || n % kLarge.side != 0) {
        std::fprintf(stderr, "make_icon: bad size %s\n", argv[i]);
        return 2;
      }
      if (!write_icon(dir, {n, kLarge})) return 1;
    }
    return 0;
  }
  std::vector<std::pair<int, std::string>> ico_images;
  for (const Size& s : kSizes) {
    if (!write_icon(dir, s)) return 1;
    const std::string path = dir + "/icon-" + std::to_string(s.pixels) + ".png";
    ico_images.emplace_back(s.pixels, s.pixels >= 256 ? read_bytes(path) : ico_bitmap(render(s)));
  }
  if (!write_text(dir + "/icon.ico", ico(ico_images))) return 1;
  if (!write_text(dir + "/icon.svg", svg(draw(kLarge)))) return 1;
  if (!write_text(dir + "/window_icon.inc", window_icon(render({kWindowIcon, kLarge})))) return 1;
  return 0;
}
