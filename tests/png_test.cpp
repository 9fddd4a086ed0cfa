/*
 * Exercises write_png and read_png on real files in a temporary folder. Indexed pictures go out
 * and come back through both functions, true-colour and grey files are made directly with libpng
 * so that the reader is tested apart from the writer, and damaged or impossible files must give
 * false with a message in err. The writer's own failures must leave nothing under the target name.
 */
#include "platform/os/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace kalvex::plat {
namespace {

namespace fs = std::filesystem;

class PngTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return folder_ / name; }

  test::TempFolder folder_{"png"};
};

// Every colour index, at odd width so the last 4-bit byte is half used.
Surface test_surface() {
  Surface s;
  s.resize(7, 5);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) s.set(x, y, (x * 3 + y * 5) % 16);
  }
  return s;
}

TEST_F(PngTest, RoundTripKeepsColourIndicesAndPalette) {
  const Surface s = test_surface();
  // The second pass writes over the first one's shot.png, so replacing an existing file is covered
  // too. At depth 4 a row of 7 pixels takes 28 bits, hence 4 bytes with the last half unused.
  for (const int depth : {8, 4}) {
    SCOPED_TRACE(depth);
    const std::string p = path("shot.png");
    std::string err;
    ASSERT_TRUE(write_png(p, s, err, depth)) << err;
    EXPECT_FALSE(fs::exists(p + ".tmp"));

    Image img;
    ASSERT_TRUE(read_png(p, img, err)) << err;
    EXPECT_TRUE(img.indexed);
    EXPECT_EQ(img.width, 7);
    EXPECT_EQ(img.height, 5);
    EXPECT_EQ(img.palette, std::vector<std::uint32_t>(kPalette.begin(), kPalette.end()));
    ASSERT_EQ(img.px.size(), s.px.size());
    for (std::size_t i = 0; i < s.px.size(); ++i) ASSERT_EQ(img.px[i], s.px[i]) << "pixel " << i;
  }
}

// Screenshots of a window come as RGB or RGBA; grey files widen to RGB.
TEST_F(PngTest, ReadsTrueColourAsRgb) {
  struct Case {
    png_uint_32 format;
    std::vector<png_byte> bytes;  // two pixels
    std::uint32_t first, second;
  };
  // The first RGBA pixel has alpha 0 and still has to come back as 0x123456: alpha is dropped, not
  // blended. Grey 0x40 is repeated in all three channels.
  const Case cases[] = {
      {PNG_FORMAT_RGB, {0x12, 0x34, 0x56, 0xFF, 0x00, 0x80}, 0x123456, 0xFF0080},
      {PNG_FORMAT_RGBA, {0x12, 0x34, 0x56, 0x00, 0xAA, 0xBB, 0xCC, 0xFF}, 0x123456, 0xAABBCC},
      {PNG_FORMAT_GRAY, {0x40, 0xFE}, 0x404040, 0xFEFEFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string p = path("rgb.png");
    // libpng's simplified API needs the rest of the structure zeroed and the version set before
    // the write call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = c.format;
    ASSERT_TRUE(png_image_write_to_file(&image, p.c_str(), 0, c.bytes.data(), 0, nullptr)) << image.message;

    Image img;
    std::string err;
    ASSERT_TRUE(read_png(p, img, err)) << err;
    EXPECT_FALSE(img.indexed);
    ASSERT_EQ(img.px.size(), 2u);
    EXPECT_EQ(img.at(0, 0), c.first);
    EXPECT_EQ(img.at(1, 0), c.second);
  }
}

TEST_F(PngTest, BadFilesAreErrorsNotCrashes) {
  std::string err;
  Image img;
  EXPECT_FALSE(read_png(path("missing.png"), img, err));
  EXPECT_NE(err.find("missing.png"), std::string::npos) << err;
  EXPECT_NE(err.find("No such file"), std::string::npos) << err;

  // The temporary stream closes at the end of the statement, so the text is on disk before
  // read_png opens it.
  std::ofstream(path("text.png")) << "this is not a picture\n";
  err.clear();
  EXPECT_FALSE(read_png(path("text.png"), img, err));
  EXPECT_NE(err.find("text.png"), std::string::npos) << err;

  // A real file cut short in its image data.
  ASSERT_TRUE(write_png(path("whole.png"), test_surface(), err));
  const auto size = fs::file_size(path("whole.png"));
  fs::copy_file(path("whole.png"), path("cut.png"));
  // The closing IEND chunk takes 12 bytes, so cutting 20 removes it and also 8 bytes of what
  // stands before it.
  fs::resize_file(path("cut.png"), size - 20);
  err.clear();
  EXPECT_FALSE(read_png(path("cut.png"), img, err));
  EXPECT_FALSE(err.empty());

  // 69 bytes whose header claims 16384 x 16384 RGBA pixels: refused before a
  // gigabyte is set aside for them.
  static constexpr char kHuge[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x40\x00\x00\x00\x40\x00"
      "\x08\x06\x00\x00\x00\xa9\xc8\x10\x84\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\x60\xa0\x3d\x00"
      "\x00\x00\x64\x00\x01\x86\x64\x3c\x35\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
  // The length is passed because the data holds zero bytes; the 1 taken off is the literal's own
  // terminator.
  std::ofstream(path("huge.png"), std::ios::binary).write(kHuge, sizeof kHuge - 1);
  EXPECT_FALSE(read_png(path("huge.png"), img, err));
  EXPECT_NE(err.find("16384 x 16384 pixels is too large"), std::string::npos) << err;
}

TEST_F(PngTest, WriteErrorsLeaveNoFile) {
  std::string err;
  const std::string p = path("no-such-folder/shot.png");
  EXPECT_FALSE(write_png(p, test_surface(), err));
  EXPECT_NE(err.find("shot.png"), std::string::npos) << err;

  EXPECT_FALSE(write_png(path("empty.png"), Surface{}, err));
  EXPECT_FALSE(fs::exists(path("empty.png")));
  // Two bits hold only 4 values, too few for 16 colour indices, so this depth must be refused.
  EXPECT_FALSE(write_png(path("deep.png"), test_surface(), err, 2));
  EXPECT_FALSE(fs::exists(path("deep.png")));
}

}  // namespace
}  // namespace kalvex::plat
