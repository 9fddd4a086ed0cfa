#include <gtest/gtest.h>

#include "tools/window_options.h"

namespace kalvex::window {
namespace {

TEST(WindowOptions, HelpVersionAndErrors) {
  Options o;
  std::string err;
  ASSERT_TRUE(parse_options({}, o, err)) << err;
  EXPECT_FALSE(o.help || o.version);
  ASSERT_TRUE(parse_options({"-h", "--bogus"}, o, err));
  EXPECT_TRUE(o.help);
  ASSERT_TRUE(parse_options({"--version"}, o, err));
  EXPECT_TRUE(o.version);
  EXPECT_NE(usage_text().find("  --version"), std::string::npos);

  ASSERT_TRUE(
      parse_options({"--scale", "16", "--fullscreen", "--integer-scale", "--screenshot-dir", "-"}, o, err))
      << err;
  EXPECT_EQ(o.scale, 16);
  EXPECT_TRUE(o.fullscreen && o.integer_scale);
  EXPECT_EQ(o.screenshot_dir, "-");
  ASSERT_TRUE(parse_options({"--scale=1"}, o, err)) << err;
  EXPECT_EQ(o.scale, 1);
  EXPECT_FALSE(o.fullscreen || o.integer_scale);
  EXPECT_TRUE(o.screenshot_dir.empty());

  const struct {
    std::vector<std::string_view> args;
    const char* error;
  } cases[] = {
      {{"--scale", "0"}, "--scale: expected a whole number 1..16, got '0'"},
      {{"--scale", "17"}, "--scale: expected a whole number 1..16, got '17'"},
      {{"--scale", "2x"}, "--scale: expected a whole number 1..16, got '2x'"},
      {{"--scale"}, "--scale: missing value"},
      {{"--screenshot-dir", ""}, "--screenshot-dir: expected a folder name, got ''"},
      {{"--fullscreen", "--fullscreen"}, "--fullscreen: given more than once"},
      {{"--integer-scale=yes"}, "--integer-scale: takes no value"},
      {{"--video", "game.mp4"}, "--video: only with --replay (the game to make it of)"},
      {{"--replay", "game.kvx", "--video-scale", "3"}, "--video-scale: only with --video"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_options(c.args, o, err)) << c.error;
    EXPECT_EQ(err, c.error);
  }

  EXPECT_FALSE(parse_options({"--bogus"}, o, err));
  EXPECT_EQ(err, "--bogus: unknown option");
  EXPECT_FALSE(parse_options({"game"}, o, err));
  EXPECT_EQ(err, "'game': unexpected argument (options start with --)");
}

}  // namespace
}  // namespace kalvex::window
