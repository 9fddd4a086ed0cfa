// PNG files of the indexed screen. A written file is a palette image of the
// 16 screen colours whose pixel values are the colour indices themselves, so
// reading it back gives exactly what was drawn. Reading also takes RGB and
// RGBA files (screenshots of a window) as 0xRRGGBB values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/draw/surface.h"
#include "platform/os/text_util.h"

namespace kalvex::plat {

struct Image {
  int width = 0;
  int height = 0;
  // A palette image: px holds palette indices and palette their colours.
  // Otherwise px holds 0xRRGGBB values (alpha dropped, grey widened to RGB).
  bool indexed = false;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB per entry
  std::vector<std::uint32_t> px;       // row by row from the top-left pixel

  std::uint32_t at(int x, int y) const {
    return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
  }
};

// Writes `s` as a palette PNG of the 16 colours of kPalette, with 8 or 4 bits
// a pixel. The file appears whole or not at all (see AtomicFile). Returns
// false with a message when it cannot be written.
bool write_png(const std::string& path, const Surface& s, std::string& error, int bit_depth = 8);

// What every PNG writer checks first: 8 or 4 bits a pixel and a screen with
// pixels. Returns false with the message when `s` cannot be written.
inline bool png_writable(const std::string& path, const Surface& s, int bit_depth, std::string& error) {
  if (bit_depth != 8 && bit_depth != 4) {
    error = "PNG bit depth must be 8 or 4, not " + std::to_string(bit_depth);
    return false;
  }
  if (s.width <= 0 || s.height <= 0 ||
      s.px.size() != static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height)) {
    error = "cannot write " + in_quotes(path) + ": the screen is empty";
    return false;
  }
  return true;
}

// Reads a PNG file. Returns false with a message for a missing, unreadable or
// damaged file.
bool read_png(const std::string& path, Image& out, std::string& error);
// The same from an open stream; `name` names it in messages ("cannot read
// NAME: why"). The stream is left open.
bool read_png(std::FILE* f, const std::string& name, Image& out, std::string& error);

}  // namespace kalvex::plat
