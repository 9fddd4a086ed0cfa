#include "platform/os/text_util.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/os/system.h"

namespace kalvex::plat {
namespace {

using namespace std::string_view_literals;

TEST(InQuotes, EscapesWhatATerminalWouldObey) {
  const struct {
    std::string_view in;
    const char* out;
  } cases[] = {
      {"", "''"},
      {"frame-000150.png", "'frame-000150.png'"},
      {"a b\tc\r\n", "'a b\\tc\\r\\n'"},
      {"it's", "'it\\'s'"},
      {"a\0b"sv, "'a\\x00b'"},
      {"\x1b]0;title\x07", "'\\x1b]0;title\\x07'"},
      {"\x7f", "'\\x7f'"},
      // Valid UTF-8 is kept; C1 controls, stray and overlong bytes, surrogates
      // and a cut sequence are shown byte by byte.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae'"},
      {"\xc2\x9b"
       "2J",
       "'\\xc2\\x9b2J'"},
      {"\xff\xc0\xaf", "'\\xff\\xc0\\xaf'"},
      {"\xed\xa0\x80", "'\\xed\\xa0\\x80'"},
      {"\xe2\x82", "'\\xe2\\x82'"},
  };
  for (const auto& c : cases) EXPECT_EQ(in_quotes(c.in), c.out) << c.out;
}

// A backslash is escaped, but where it separates folders: a Windows path
// then reads as it was written.
TEST(InQuotes, ABackslashIsItselfWhereItSeparatesFolders) {
  const bool plain = os::backslash_separates();
  EXPECT_EQ(in_quotes("C:\\Users\\me\\new game.kvx"),
            plain ? "'C:\\Users\\me\\new game.kvx'" : "'C:\\\\Users\\\\me\\\\new game.kvx'");
  EXPECT_EQ(in_quotes("a\\'b"), plain ? "'a\\\\'b'" : "'a\\\\\\'b'");
}

TEST(InQuotes, CutsALongTextAtACharacterBoundary) {
  const std::string big(10 << 20, 'x');
  EXPECT_EQ(in_quotes(big), "'" + std::string(kQuotedMax, 'x') + "'... (10485760 bytes)");
  EXPECT_EQ(in_quotes(std::string(kQuotedMax, 'y')), "'" + std::string(kQuotedMax, 'y') + "'");
  // Four bytes of a five-byte text: the two-byte character does not fit.
  EXPECT_EQ(in_quotes("abc\xc3\xa9", 4), "'abc'... (5 bytes)");
  EXPECT_EQ(in_quotes("abc\xc3\xa9", 5), "'abc\xc3\xa9'");
  // The limit is on what is shown: an escape counts at its shown length.
  std::string shown;
  for (int i = 0; i < 20; ++i) shown += "\\x01";
  EXPECT_EQ(in_quotes(std::string(100, '\x01')), "'" + shown + "'... (100 bytes)");
}

}  // namespace
}  // namespace kalvex::plat
