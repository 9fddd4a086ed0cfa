#include "platform/os/png.h"

#include "platform/os/atomic_file.h"
#include "platform/os/text_util.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

// libpng reports errors by longjmp back to a setjmp. A longjmp must not skip
// the destructor of a live C++ object, so every function below that calls
// setjmp holds only plain pointers and numbers; buffers and strings live in
// the callers.

namespace kalvex::plat {

namespace {

constexpr int kMaxSide = 16384;  // refuses absurd sizes from damaged headers
// The most pixels read (an 8K screen has 33 million): the buffers for the
// image are made before its data is read, so a few bytes of damaged header
// must not claim gigabytes.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 25;

// The ancillary chunks the reader never uses, each name and a NUL.
constexpr png_byte kIgnoredChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
    "sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0tRNS\0zTXt";
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{1} << 20;

struct PngError {
  char msg[200] = "unknown error";
};

void on_error(png_structp png, png_const_charp msg) {
  auto* e = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(e->msg, sizeof e->msg, "%s", msg);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Packs one row of colour indices at `depth` bits a pixel, leftmost pixel in
// the high bits.
void pack_row(const std::uint8_t* src, int width, int depth, std::uint8_t* dst) {
  if (depth == 8) {
    std::memcpy(dst, src, static_cast<std::size_t>(width));
    return;
  }
  for (int x = 0; x < width; x += 2) {
    const int hi = src[x] & 15;
    const int lo = x + 1 < width ? (src[x + 1] & 15) : 0;
    dst[x / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
}

bool write_image(png_structp png, png_infop info, std::FILE* f, const Surface* s, int depth,
                 std::uint8_t* row, const png_color* palette) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s->width), static_cast<png_uint_32>(s->height), depth,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  const std::size_t w = static_cast<std::size_t>(s->width);
  for (int y = 0; y < s->height; ++y) {
    pack_row(s->px.data() + static_cast<std::size_t>(y) * w, s->width, depth, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

// The header and the transforms that give one byte a palette index or three
// bytes a pixel (R, G, B).
struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int channels = 0;
  std::size_t rowbytes = 0;
  bool indexed = false;
};

bool read_header(png_structp png, png_infop info, std::FILE* f, Header* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  // A chunk's length comes from the file: a few damaged bytes can claim a
  // gigabyte for a text or palette suggestion. Nothing but the image's own
  // chunks is read (the rest are skipped unread), and no chunk may ask for
  // more than kMaxChunkBytes.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                              static_cast<int>(sizeof kIgnoredChunks / 5));
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (depth == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    if (depth < 8) png_set_packing(png);
    h->indexed = true;
  } else {
    if ((type & PNG_COLOR_MASK_COLOR) == 0) {
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 ht = png_get_image_height(png, info);
  if (std::uint64_t{w} * ht > kMaxPixels) {
    char msg[80];
    std::snprintf(msg, sizeof msg, "an image of %u x %u pixels is too large", static_cast<unsigned>(w),
                  static_cast<unsigned>(ht));
    png_error(png, msg);
  }
  h->width = png_get_image_width(png, info);
  h->height = png_get_image_height(png, info);
  h->channels = png_get_channels(png, info);
  h->rowbytes = png_get_rowbytes(png, info);
  return true;
}

bool read_pixels(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const Surface& s, std::string& error, int bit_depth) {
  if (!png_writable(path, s, bit_depth, error)) return false;
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = static_cast<png_byte>(kPalette[static_cast<std::size_t>(i)] >> 16);
    palette[i].green = static_cast<png_byte>(kPalette[static_cast<std::size_t>(i)] >> 8);
    palette[i].blue = static_cast<png_byte>(kPalette[static_cast<std::size_t>(i)]);
  }

  AtomicFile file;
  if (!file.open(path, error)) return false;
  PngError perr;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &perr, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(s.width));
    ok = write_image(png, info, file.get(), &s, bit_depth, row.data(), palette);
  } else {
    std::snprintf(perr.msg, sizeof perr.msg, "out of memory");
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);

  if (!ok) {
    error = "cannot write " + in_quotes(path) + ": " + perr.msg;
    return false;  // the temporary file goes with `file`
  }
  return file.commit(error);
}

bool read_png(const std::string& path, Image& out, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + in_quotes(path) + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = read_png(f, in_quotes(path), out, error);
  std::fclose(f);
  return ok;
}

bool read_png(std::FILE* f, const std::string& name, Image& out, std::string& error) {
  PngError perr;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &perr, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  Header h;
  bool ok = false;
  std::vector<png_byte> data;
  if (png && info && read_header(png, info, f, &h)) {
    data.resize(h.rowbytes * h.height);
    std::vector<png_bytep> rows(h.height);
    for (png_uint_32 y = 0; y < h.height; ++y) rows[y] = data.data() + y * h.rowbytes;
    ok = read_pixels(png, rows.data());
  }
  if (ok) {
    out = Image{};
    out.width = static_cast<int>(h.width);
    out.height = static_cast<int>(h.height);
    out.indexed = h.indexed;
    if (h.indexed) {
      png_colorp pal = nullptr;
      int n = 0;
      if (png_get_PLTE(png, info, &pal, &n) & PNG_INFO_PLTE) {
        for (int i = 0; i < n; ++i) {
          out.palette.push_back(std::uint32_t{pal[i].red} << 16 | std::uint32_t{pal[i].green} << 8 |
                                pal[i].blue);
        }
      }
    }
    out.px.resize(static_cast<std::size_t>(h.width) * h.height);
    std::size_t k = 0;
    for (png_uint_32 y = 0; y < h.height; ++y) {
      const png_byte* r = data.data() + y * h.rowbytes;
      for (png_uint_32 x = 0; x < h.width; ++x, ++k) {
        if (h.indexed) {
          out.px[k] = r[x];
        } else {
          const png_byte* p = r + static_cast<std::size_t>(x) * static_cast<std::size_t>(h.channels);
          out.px[k] = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        }
      }
    }
  } else if (!png || !info) {
    std::snprintf(perr.msg, sizeof perr.msg, "out of memory");
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  if (!ok) {
    error = "cannot read " + name + ": " + perr.msg;
    return false;
  }
  return true;
}

}  // namespace kalvex::plat
