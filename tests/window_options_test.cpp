/*
 * Checks how the window program's command line becomes an Options value, or a refusal with one
 * exact line of error text. Good lines come first, then a table of bad ones, then arguments that
 * match no option. One Options and one error string serve every call, so the checks also show that
 * a successful parse keeps nothing from the call before.
 */
#include <gtest/gtest.h>

#include "tools/window_options.h"

namespace kalvex::window {
namespace {

TEST(WindowOptions, HelpVersionAndErrors) {
  Options o;
  std::string err;
  ASSERT_TRUE(parse_options({}, o, err)) << err;
  EXPECT_FALSE(o.help || o.version);
  // Help ends the parse where it stands, so the unknown option after it is no error.
  ASSERT_TRUE(parse_options({"-h", "--bogus"}, o, err));
  EXPECT_TRUE(o.help);
  ASSERT_TRUE(parse_options({"--version"}, o, err));
  EXPECT_TRUE(o.version);
  EXPECT_NE(usage_text().find("  --version"), std::string::npos);

  // 16 is the largest scale taken, and a lone "-" counts as a folder name, not as an option.
  ASSERT_TRUE(
      parse_options({"--scale", "16", "--fullscreen", "--integer-scale", "--screenshot-dir", "-"}, o, err))
      << err;
  EXPECT_EQ(o.scale, 16);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(o.scaling, plat::Scaling::kInteger);
  EXPECT_EQ(o.screenshot_dir, "-");
  ASSERT_TRUE(
      parse_options({"--scale=1", "--scaling", "nearest", "--mode", "ega", "--config", "k.toml"}, o, err))
      << err;
  EXPECT_EQ(o.scale, 1);
  EXPECT_EQ(o.scaling, plat::Scaling::kNearest);
  EXPECT_EQ(o.mode, runner::ScreenMode::kEga);
  EXPECT_EQ(o.config, "k.toml");
  // Both were set by the previous parse and are not given here, so they must be back at their
  // defaults.
  EXPECT_FALSE(o.fullscreen);
  EXPECT_FALSE(o.screenshot_dir.has_value());
  ASSERT_TRUE(parse_options({}, o, err));
  EXPECT_FALSE(o.scale || o.scaling || o.mode || o.no_config || o.write_config);

  // The scales 0 and 17 lie just outside 1..16. The last row shows that a bad option beats a
  // version request.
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
      {{"--scaling", "smooth"}, "--scaling: expected sharp, nearest or integer, got 'smooth'"},
      {{"--mode", "cga"}, "--mode: expected vga or ega, got 'cga'"},
      {{"--config", "a", "--no-config"}, "--config and --no-config cannot be used together"},
      {{"--version", "--scale", "0"}, "--scale: expected a whole number 1..16, got '0'"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(parse_options(c.args, o, err)) << c.error;
    EXPECT_EQ(err, c.error);
  }

  // A leading dash makes a stray argument an unknown option; a bare word is quoted as unexpected.
  EXPECT_FALSE(parse_options({"--bogus"}, o, err));
  EXPECT_EQ(err, "--bogus: unknown option");
  EXPECT_FALSE(parse_options({"game"}, o, err));
  EXPECT_EQ(err, "'game': unexpected argument (options start with --)");
}

}  // namespace
}  // namespace kalvex::window
