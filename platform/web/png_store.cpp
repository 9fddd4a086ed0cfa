// PNG files for the WebAssembly build, which has no libpng: the same palette
// image of the 16 screen colours as the native writer's, with its pixel data
// in stored (uncompressed) deflate blocks. Reading is not needed there.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/os/atomic_file.h"
#include "platform/os/png.h"
#include "platform/os/text_util.h"

namespace kalvex::plat {

namespace {

// Runs from `from` to the end of data, so the checksum must be taken before anything else is
// appended. The table is filled once, on the first call, and turns eight bit steps into one lookup
// per byte.
std::uint32_t crc32(const std::string& data, std::size_t from) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = from; i < data.size(); ++i)
    c = table[(c ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put32(std::string& out, std::uint32_t v) {
  // Highest byte first, as PNG and the zlib trailer want it: 640 becomes 00 00 02 80.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void chunk(std::string& out, const char* type, const std::string& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  // The length counts the body alone while the checksum covers type and body, so the start is
  // taken after the length.
  const std::size_t start = out.size();
  out += type;
  out += body;
  put32(out, crc32(out, start));
}

// A zlib stream of stored blocks (at most 65535 bytes each).
std::string zlib_stored(const std::string& raw) {
  std::string z = "\x78\x01";
  std::size_t pos = 0;
  // The loop runs at least once, so empty input still gets its final block, of length 0. 70000
  // bytes make blocks of 65535 and 4465, the second marked last.
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += static_cast<char>(n & 0xFF);
    z += static_cast<char>(n >> 8);
    // The length is followed by its complement, low byte first as well, which lets a reader check
    // the two against each other.
    z += static_cast<char>(~n & 0xFF);
    z += static_cast<char>((~n >> 8) & 0xFF);
    z.append(raw, pos, n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 of the raw bytes, not of the blocks; both sums stay below 65521 and so fit 16 bits
  // each.
  std::uint32_t a = 1, b = 0;
  for (char ch : raw) {
    a = (a + static_cast<std::uint8_t>(ch)) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);
  return z;
}

}  // namespace

bool write_png(const std::string& path, const Surface& s, std::string& error, int bit_depth) {
  if (!png_writable(path, s, bit_depth, error)) return false;
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, static_cast<std::uint32_t>(s.width));
  put32(ihdr, static_cast<std::uint32_t>(s.height));
  ihdr += static_cast<char>(bit_depth);
  ihdr += '\x03';  // palette
  // The compression, filter and interlace methods, all 0.
  ihdr += std::string(3, '\0');
  chunk(png, "IHDR", ihdr);
  std::string plte;
  for (std::uint32_t rgb : kPalette) {
    plte += static_cast<char>(rgb >> 16);
    plte += static_cast<char>((rgb >> 8) & 0xFF);
    plte += static_cast<char>(rgb & 0xFF);
  }
  chunk(png, "PLTE", plte);
  std::string raw;
  for (int y = 0; y < s.height; ++y) {
    raw += '\0';  // no filter
    const std::uint8_t* row = &s.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width)];
    if (bit_depth == 8) {
      raw.append(reinterpret_cast<const char*>(row), static_cast<std::size_t>(s.width));
    } else {
      for (int x = 0; x < s.width; x += 2) {
        // Two pixels share a byte, the left one in the high half: 3 and 10 give 0x3A. An odd width
        // leaves the last low half 0, so 5 pixels take 3 bytes.
        const int lo = x + 1 < s.width ? (row[x + 1] & 15) : 0;
        raw += static_cast<char>(((row[x] & 15) << 4) | lo);
      }
    }
  }
  chunk(png, "IDAT", zlib_stored(raw));
  chunk(png, "IEND", "");
  return write_file_atomically(path, png, error);
}

bool read_png(const std::string& path, Image&, std::string& error) {
  error = "cannot read " + in_quotes(path) + ": this build has no PNG reader";
  return false;
}

bool read_png(std::FILE*, const std::string& name, Image&, std::string& error) {
  error = "cannot read " + in_quotes(name) + ": this build has no PNG reader";
  return false;
}

}  // namespace kalvex::plat
