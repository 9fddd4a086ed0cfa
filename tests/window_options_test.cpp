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

  EXPECT_FALSE(parse_options({"--bogus"}, o, err));
  EXPECT_EQ(err, "--bogus: unknown option");
  EXPECT_FALSE(parse_options({"game"}, o, err));
  EXPECT_EQ(err, "'game': unexpected argument (options start with --)");
}

}  // namespace
}  // namespace kalvex::window
