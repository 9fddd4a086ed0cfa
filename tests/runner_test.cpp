#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "game/state.h"
#include "objects/explosions.h"
#include "objects/spawn.h"
#include "platform/os/png.h"
#include "platform/os/text_util.h"
#include "platform/seam/backend.h"
#include "platform/seam/keyboard.h"
#include "player/input.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/trace.h"
#include "tools/runner/driver.h"
#include "tools/runner/key_script.h"
#include "tools/runner/options.h"
#include "tools/runner/trace_line.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex::runner {
namespace {

namespace fs = std::filesystem;
using test::Json;
using namespace std::string_view_literals;

// The device that is always full, to test write failures: Linux's own.
#ifdef _WIN32
constexpr bool kHasFullDevice = false;
#else
const bool kHasFullDevice = fs::exists("/dev/full");
#endif

// ---- options -----------------------------------------------------------------

bool parse(std::vector<std::string_view> args, Options& o, std::string& err) {
  return parse_options(args, o, err);
}

TEST(Options, DefaultsAndValues) {
  Options o;
  std::string err;
  ASSERT_TRUE(parse({}, o, err)) << err;
  EXPECT_EQ(o.seed, 1u);
  EXPECT_EQ(o.frames, 10000u);
  EXPECT_EQ(o.out, ".");
  EXPECT_EQ(o.height, 480);
  EXPECT_TRUE(o.keys.empty() && o.trace.empty() && o.shots.empty() && !o.trace_stars);

  ASSERT_TRUE(parse({"--seed", "4294967295", "--frames", "0", "--keys", "-", "--trace", "-", "--trace-stars",
                     "--shot", "9,3", "--shot", "1-3000/5,7-7", "--out", "a/b", "--mode", "ega"},
                    o, err))
      << err;
  EXPECT_EQ(o.seed, 4294967295u);
  EXPECT_EQ(o.frames, 0u);
  EXPECT_EQ(o.keys, "-");
  EXPECT_EQ(o.trace, "-");
  EXPECT_TRUE(o.trace_stars);
  EXPECT_EQ(o.shots, (std::vector<ShotRange>{{9, 9, 1}, {3, 3, 1}, {1, 3000, 5}, {7, 7, 1}}));  // accumulated
  EXPECT_TRUE(o.seed_given && o.frames_given && o.mode_given);
  EXPECT_EQ(o.out, "a/b");
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 350);

  // --help and -h end the parse, whatever follows; --version asks for the
  // version only when the other options are good; as the value of an
  // option, -h is a file name.
  ASSERT_TRUE(parse({"--frames", "5", "--help", "--bogus"}, o, err));
  EXPECT_TRUE(o.help);
  ASSERT_TRUE(parse({"--frames", "x", "-h", "--seed"}, o, err));
  EXPECT_TRUE(o.help);
  ASSERT_TRUE(parse({"--seed", "4", "--version", "--frames=3"}, o, err)) << err;
  EXPECT_TRUE(o.version && !o.help);
  EXPECT_FALSE(parse({"--version", "--seed"}, o, err));
  EXPECT_EQ(err, "--seed: missing value");
  ASSERT_TRUE(parse({"--version", "--help", "--bogus"}, o, err));
  EXPECT_TRUE(o.help);
  ASSERT_TRUE(parse({"--keys", "-h", "--seed=3", "--out=-x"}, o, err)) << err;
  EXPECT_FALSE(o.help);
  EXPECT_EQ(o.keys, "-h");
  EXPECT_EQ(o.seed, 3u);
  EXPECT_EQ(o.out, "-x");
}

std::string shot_error(const char* got) {
  std::string error =
      "--shot: expected frames F, ranges A-B or A-B/S (frames of 1 or more, A <= B, S >= 1), "
      "separated by commas, got ";
  return error += got;
}

TEST(Options, ErrorsNameTheOption) {
  const struct {
    std::vector<std::string_view> args;
    std::string error;
  } cases[] = {
      {{"--frames", "x"}, "--frames: expected a whole number, got 'x'"},
      {{"--frames", "-1"}, "--frames: expected a whole number, got '-1'"},
      {{"--frames", "+1"}, "--frames: expected a whole number, got '+1'"},
      {{"--frames", "1.5"}, "--frames: expected a whole number, got '1.5'"},
      {{"--frames", "18446744073709551616"}, "--frames: expected a whole number, got '18446744073709551616'"},
      {{"--seed", "4294967296"}, "--seed: expected a whole number 0..4294967295, got '4294967296'"},
      {{"--seed", ""}, "--seed: expected a whole number 0..4294967295, got ''"},
      {{"--seed"}, "--seed: missing value"},
      {{"--keys", "--frames", "3"}, "--keys: missing value"},
      {{"--trace", ""}, "--trace: expected a file name, got ''"},
      {{"--shot", "0"}, shot_error("'0'")},
      {{"--shot-aspect", "16:9"}, "--shot-aspect: expected exact or 4:3, got '16:9'"},
      {{"--shot", "4,"}, shot_error("'4,'")},
      {{"--shot", "1,,2"}, shot_error("'1,,2'")},
      {{"--shot", "0-5"}, shot_error("'0-5'")},
      {{"--shot", "5-4"}, shot_error("'5-4'")},
      {{"--shot", "1-9/0"}, shot_error("'1-9/0'")},
      {{"--shot", "9/2"}, shot_error("'9/2'")},
      {{"--shot", "1-"}, shot_error("'1-'")},
      {{"--shot", "-3"}, shot_error("'-3'")},
      {{"--shot", "1-2-3"}, shot_error("'1-2-3'")},
      {{"--shot", "1-9/2/3"}, shot_error("'1-9/2/3'")},
      {{"--shot", "1-18446744073709551616"}, shot_error("'1-18446744073709551616'")},
      {{"--mode", "VGA"}, "--mode: expected vga or ega, got 'VGA'"},
      {{"--seed", "1", "--seed", "2"}, "--seed: given more than once"},
      {{"--trace-stars", "--trace-stars"}, "--trace-stars: given more than once"},
      {{"--bogus"}, "--bogus: unknown option"},
      {{"--seed="}, "--seed: missing value"},
      {{"--trace-stars=1"}, "--trace-stars: takes no value"},
      {{"--bogus=3"}, "--bogus=3: unknown option"},
      {{"-x"}, "-x: unknown option"},
      {{"--bo\ngus"}, "'--bo\\ngus': unknown option"},
      {{"--", "x"}, "'x': unexpected argument (options start with --)"},
      {{"frames"}, "'frames': unexpected argument (options start with --)"},
      {{"--save-state", "5"}, "--save-state: missing value (TICK FILE)"},
      {{"--save-state=5", "f"}, "--save-state: takes TICK FILE as separate arguments"},
      {{"--save-state", "x", "f"}, "--save-state: expected a tick, a whole number, got 'x'"},
      {{"--save-state", "5", ""}, "--save-state: expected a file name, got ''"},
      {{"--save-state", "5", "--seed"}, "--save-state: missing value"},
      {{"--save-state", "5", "-r"}, "--save-state: missing value"},
      {{"--save-state", "1", "a", "--save-state", "2", "b"}, "--save-state: given more than once"},
      {{"--from-state", "s", "--seed", "3"}, "--seed: the save state of --from-state sets it"},
      {{"--from-state", "s", "--mode", "vga"}, "--mode: the save state of --from-state sets it"},
  };
  for (const auto& c : cases) {
    Options o;
    std::string err;
    EXPECT_FALSE(parse(c.args, o, err)) << c.error;
    EXPECT_EQ(err, c.error);
  }
}

TEST(Options, ShotRangesTakeEveryStepthFrame) {
  const std::vector<ShotRange> shots = {{5, 5, 1}, {10, 20, 4}, {100, 18446744073709551615u, 1000}};
  std::vector<std::uint64_t> hit;
  for (std::uint64_t f = 1; f <= 2200; ++f) {
    if (is_shot(shots, f)) hit.push_back(f);
  }
  EXPECT_EQ(hit, (std::vector<std::uint64_t>{5, 10, 14, 18, 100, 1100, 2100}));
  EXPECT_TRUE(is_shot(shots, 18446744073709551100u));
  EXPECT_FALSE(is_shot(shots, 18446744073709551615u));
}

// ---- key scripts -------------------------------------------------------------

TEST(KeyScript, ParsesSortsAndKeepsOrderWithinATick) {
  const char* text =
      "# a comment line\n"
      "\n"
      "20 left right\tup down   # arrows\n"
      "  5 space enter esc\r\n"
      "20 0 y Y ~ !\n"
      "5 code:35 code:1 code:255#no space needed\n"
      "007 a ext:71 ext:1";
  std::vector<KeyEvent> ev;
  std::string err;
  ASSERT_TRUE(parse_key_script(text, ev, err)) << err;
  using plat::Keystroke;
  const std::vector<std::pair<std::uint64_t, Keystroke>> want = {
      {5, Keystroke::character(32)},   {5, Keystroke::character(13)},   {5, Keystroke::character(27)},
      {5, Keystroke::character(35)},   {5, Keystroke::character(1)},    {5, Keystroke::character(255)},
      {7, Keystroke::character('a')},  {7, Keystroke::extended(71)},    {7, Keystroke::extended(1)},
      {20, Keystroke::extended(75)},   {20, Keystroke::extended(77)},   {20, Keystroke::extended(72)},
      {20, Keystroke::extended(80)},   {20, Keystroke::character('0')}, {20, Keystroke::character('y')},
      {20, Keystroke::character('Y')}, {20, Keystroke::character('~')}, {20, Keystroke::character('!')},
  };
  ASSERT_EQ(ev.size(), want.size());
  for (std::size_t i = 0; i < ev.size(); ++i) {
    EXPECT_EQ(ev[i].tick, want[i].first) << i;
    EXPECT_EQ(ev[i].key.code, want[i].second.code) << i;
    EXPECT_EQ(ev[i].key.scan, want[i].second.scan) << i;
  }
}

TEST(KeyScript, ErrorsNameTheLine) {
  const struct {
    std::string_view text;
    const char* error;
  } cases[] = {
      {"1 left\n2 right\n\n# x\n\n\n7 Left\n", "keys line 7: unknown key 'Left'"},
      {"5\n", "keys line 1: tick 5 has no key"},
      {"5   # only a comment\n", "keys line 1: tick 5 has no key"},
      {"left 5\n", "keys line 1: expected a tick (a whole number), got 'left'"},
      {"+5 left\n", "keys line 1: expected a tick (a whole number), got '+5'"},
      {"-1 left\n", "keys line 1: expected a tick (a whole number), got '-1'"},
      {"1.5 left\n", "keys line 1: expected a tick (a whole number), got '1.5'"},
      {"18446744073709551616 left\n", "keys line 1: tick '18446744073709551616' is too large"},
      {"1 SPACE\n", "keys line 1: unknown key 'SPACE'"},
      {"1 ab\n", "keys line 1: unknown key 'ab'"},
      // Echoed words are escaped: nothing reaches the terminal raw.
      {"1 \x7f\n", "keys line 1: unknown key '\\x7f'"},
      {"1 space\rx\n",
       "keys line 1: unknown key 'space\\rx' (its line ends are a lone CR: end lines with LF)"},
      {"1 a\r2 b\r", "keys line 1: unknown key 'a\\r2' (its line ends are a lone CR: end lines with LF)"},
      // Lone CR line ends after a comment: the comment would swallow the file.
      {"# my keys\r151 space\r200 left\r",
       "keys line 1: a lone CR inside a comment (its line ends are a lone CR: end lines with LF)"},
      {"# kalvex 1.0.0 recording: x\rseed 5\r151 space\rend 300\r",
       "keys line 1: a lone CR inside a comment (its line ends are a lone CR: end lines with LF)"},
      {"# kalvex 1.0.0 save state: x\n", "keys: a recording without its seed line (cut short?)"},
      {"# kalvex 1.0.0 save state: x\nseed 4", "keys line 2: the last line has no line end (cut short?)"},
      {"1 \x1b[2J\n", "keys line 1: unknown key '\\x1b[2J'"},
      {"1 a'b\n", "keys line 1: unknown key 'a\\'b'"},
      {"1 a\0b\n"sv, "keys line 1: unknown key 'a\\x00b'"},
      {"1 \xc3\xa9\n", "keys line 1: unknown key '\xc3\xa9'"},
      {"1 code:0\n", "keys line 1: unknown key 'code:0' (code:N takes N from 1 to 255)"},
      {"1 code:256\n", "keys line 1: unknown key 'code:256' (code:N takes N from 1 to 255)"},
      {"1 code:\n", "keys line 1: unknown key 'code:' (code:N takes N from 1 to 255)"},
      {"1 ext:0\n", "keys line 1: unknown key 'ext:0' (ext:N takes N from 1 to 255)"},
      {"1 ext:x\n", "keys line 1: unknown key 'ext:x' (ext:N takes N from 1 to 255)"},
      // A replay file's lines.
      {"seed 1\nmode vga\n\nseed 1\n", "keys line 4: a second seed line (the first is line 1)"},
      {"mode ega\nmode ega\n", "keys line 2: a second mode line (the first is line 1)"},
      {"end 5\nend 5\n", "keys line 2: a second end line (the first is line 1)"},
      {"seed 4294967296\n", "keys line 1: seed: expected a whole number 0..4294967295, got '4294967296'"},
      {"seed -1\n", "keys line 1: seed: expected a whole number 0..4294967295, got '-1'"},
      {"seed\n", "keys line 1: seed: expected a whole number 0..4294967295, got nothing"},
      {"seed 1 2\n", "keys line 1: seed: expected a whole number 0..4294967295, got more than one value"},
      {"mode VGA\n", "keys line 1: mode: expected vga or ega, got 'VGA'"},
      {"end x\n", "keys line 1: end: expected a tick (a whole number), got 'x'"},
      {"5 a\nend 9\n# done\n9 b\n", "keys line 4: a key line after the end line (line 2)"},
      {"end 9\n0 b\n", "keys line 2: a key line after the end line (line 1)"},
      {"Seed 3\n", "keys line 1: expected a tick (a whole number), got 'Seed'"},
      {"seed 5\n800 a\n9 b\nend 774\n", "keys line 2: tick 800 is after the end line (end 774 on line 4)"},
      // A byte-order mark is skipped: the message shows the real fault.
      {"\xEF\xBB\xBFseed x\n", "keys line 1: seed: expected a whole number 0..4294967295, got 'x'"},
      // A recording cut inside a line: the rest could be another key, seed or end.
      {"seed 5\n1 a\n592 s", "keys line 3: the last line has no line end (cut short?)"},
      {"seed 4242\n1 a\nend 77", "keys line 3: the last line has no line end (cut short?)"},
      {"1 a\nseed 42", "keys line 2: the last line has no line end (cut short?)"},
      {"# kalvex 1.0.0 recording: kalvex --re", "keys line 1: the last line has no line end (cut short?)"},
      {"# kalvex 1.0.0 recording: x\nse", "keys line 2: the last line has no line end (cut short?)"},
      {"# kalvex 1.0.0 recording: x\n", "keys: a recording without its seed line (cut short?)"},
  };
  for (const auto& c : cases) {
    std::vector<KeyEvent> ev;
    std::string err;
    EXPECT_FALSE(parse_key_script(c.text, ev, err)) << c.text;
    EXPECT_EQ(err, c.error);
  }
  std::vector<KeyEvent> ev;
  std::string err;
  EXPECT_TRUE(parse_key_script("18446744073709551615 x\n", ev, err)) << err;
  KeyScript ks;
  EXPECT_FALSE(parse_key_script("1 q\n2 Qu\n", ks, err, "--replay 'a.rec'"));
  EXPECT_EQ(err, "--replay 'a.rec' line 2: unknown key 'Qu'");

  // A huge bad word or tick is shown cut short: the message stays one short line.
  for (const std::string& line : {"1 " + std::string(1 << 20, 'k') + "\n",
                                  std::string(1 << 20, '7') + "x y\n", std::string(1 << 20, '0') + "1\n"}) {
    EXPECT_FALSE(parse_key_script(line, ev, err));
    EXPECT_LT(err.size(), 200u) << err.substr(0, 200);
    EXPECT_EQ(err.find('\n'), std::string::npos);
  }
  EXPECT_EQ(err, "keys line 1: tick 1 has no key");
}

TEST(KeyScript, KeepsWhatCanEnterTheBuffer) {
  // A plain script may end without a line end, and a key may come at the
  // end tick; a byte-order mark is skipped.
  KeyScript s;
  std::string err;
  ASSERT_TRUE(parse_key_script("\xEF\xBB\xBF# kalvex 1.0.0 recording\nseed 3\n9 a\nend 9\n", s, err)) << err;
  EXPECT_EQ(s.seed, 3u);
  EXPECT_EQ(s.keys.size(), 1u);
  ASSERT_TRUE(parse_key_script("5 a", s, err)) << err;
  EXPECT_EQ(s.keys.size(), 1u);

  // The buffer takes at most 15 keystrokes at a tick: the first 15 of the
  // tick in file order are kept, from one line or several.
  ASSERT_TRUE(parse_key_script("3 q\n0 a b c d e f g h i j\n1 x\n0 k l m n o p q\n", s, err)) << err;
  std::string kept;
  for (const KeyEvent& e : s.keys) kept += std::to_string(e.tick) + static_cast<char>(e.key.code);
  EXPECT_EQ(kept, "0a0b0c0d0e0f0g0h0i0j0k0l0m0n0o1x3q");

  // Millions of keys on one line take no more room than 15.
  std::string line = "7";
  for (int i = 0; i < 2000000; ++i) line += " a";
  ASSERT_TRUE(parse_key_script(line + "\n8 b\n", s, err)) << err;
  EXPECT_EQ(s.keys.size(), 16u);
  EXPECT_EQ(s.keys.back().tick, 8u);
}

TEST(KeyScript, ReplayLinesAreReadAndEveryKeyNameReadsBack) {
  KeyScript s;
  std::string err;
  ASSERT_TRUE(parse_key_script(
      "# kalvex recording\nseed 4294967295\nmode ega\n0 a\n7 left\nend 12 # closed\n", s, err))
      << err;
  EXPECT_EQ(s.seed, 4294967295u);
  EXPECT_EQ(s.mode, ScreenMode::kEga);
  EXPECT_EQ(s.end, 12u);
  EXPECT_EQ(s.keys.size(), 2u);
  ASSERT_TRUE(parse_key_script("0 a\n", s, err)) << err;
  EXPECT_FALSE(s.seed || s.mode || s.end);

  // Whatever the keyboard gives, the recorder writes a name that reads back.
  for (int code = 0; code < 256; ++code) {
    for (const plat::Keystroke k : {plat::Keystroke::character(static_cast<std::uint8_t>(code)),
                                    plat::Keystroke::extended(static_cast<std::uint8_t>(code))}) {
      if (k.code == 0 && k.scan == 0) continue;
      plat::Keystroke back{};
      ASSERT_TRUE(parse_key_name(key_name(k), back)) << key_name(k);
      EXPECT_TRUE(back.code == k.code && back.scan == k.scan) << key_name(k);
    }
  }
  EXPECT_EQ(key_name(plat::Keystroke::extended(plat::kScanLeft)), "left");
  EXPECT_EQ(key_name(plat::Keystroke::character('#')), "code:35");
  EXPECT_EQ(key_name(plat::Keystroke::character(' ')), "space");
  EXPECT_EQ(key_name(plat::Keystroke::extended(plat::kScanHome)), "ext:71");
}

// ---- trace lines ---------------------------------------------------------------

TEST(TraceLine, HashIsFnv1a64OverThePixels) {
  EXPECT_EQ(fnv1a64(nullptr, 0), 14695981039346656037ull);
  EXPECT_EQ(fnv1a64(reinterpret_cast<const std::uint8_t*>("a"), 1), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64(reinterpret_cast<const std::uint8_t*>("foobar"), 6), 0x85944171f73967e8ull);

  // The fast paths over black runs and rows must agree with the plain loop
  // on every mix of lengths and densities, the all-black and all-colour
  // screens too, and on bytes of 16 and more, which no drawing writes.
  std::mt19937 rng(7);
  for (const int w : {1, 3, 8, 13, 63, 64, 65, 640, 1023, 1024, 1500}) {
    for (const int h : {1, 5}) {
      for (const int density : {0, 1, 30, 100}) {
        for (const unsigned colours : {16u, 256u}) {
          plat::Surface s;
          s.resize(w, h);
          for (auto& p : s.px) {
            p = static_cast<std::uint8_t>(static_cast<int>(rng() % 100) < density ? 1 + rng() % (colours - 1)
                                                                                  : 0);
          }
          EXPECT_EQ(screen_hash(s), fnv1a64(s.px.data(), s.px.size()))
              << w << "x" << h << " " << density << "% of " << colours << " colours";
        }
      }
    }
  }
  // Black runs longer than any table of powers, between single pixels.
  plat::Surface s;
  s.resize(640, 480);
  for (const int at : {0, 1, 1030, 70000, 307199}) s.px[static_cast<std::size_t>(at)] = 15;
  EXPECT_EQ(screen_hash(s), fnv1a64(s.px.data(), s.px.size()));
}

TEST(TraceLine, FloatsReadBackExactlyAsPrintfWritesThem) {
  std::mt19937 rng(11);
  std::string out;
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t bits = rng();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    out.clear();
    append_float(out, v);
    char want[40];
    std::snprintf(want, sizeof want, "%.9g", static_cast<double>(v));
    ASSERT_EQ(out, want);
    ASSERT_EQ(std::strtof(out.c_str(), nullptr), v) << out;
  }
  for (const float v : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
    out.clear();
    append_float(out, v);
    EXPECT_EQ(out, "null");
  }
}

// Every exponent of both signs, subnormals included, at both ends of the
// mantissa and spread through it: the text is printf's %.9g and reads back.
TEST(TraceLine, FloatsOfEveryExponentAsPrintfWritesThem) {
  std::string out;
  for (std::uint32_t sign = 0; sign < 2; ++sign) {
    for (std::uint32_t biased = 0; biased < 255; ++biased) {
      for (std::uint32_t mantissa = 0; mantissa < (1u << 23); mantissa += mantissa < 4 || mantissa >= (1u << 23) - 4 ? 1 : 4093) {
        const std::uint32_t bits = sign << 31 | biased << 23 | mantissa;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        out.clear();
        append_float(out, v);
        char want[40];
        std::snprintf(want, sizeof want, "%.9g", static_cast<double>(v));
        ASSERT_EQ(out, want) << std::hex << bits;
        ASSERT_EQ(std::strtof(out.c_str(), nullptr), v) << out;
      }
    }
  }
}

// Floats on the formatter's awkward paths, with the text written out here
// rather than taken from the C library.
TEST(TraceLine, FloatsOnTheAwkwardPaths) {
  const struct {
    std::uint32_t bits;
    const char* text;
  } cases[] = {
      {0x00000000, "0"},
      {0x80000000, "-0"},
      {0x3f800000, "1"},
      {0xc0200000, "-2.5"},
      {0x42c80000, "100"},
      {0x4ceb79a3, "123456792"},        // nine digits, none dropped
      {0x4e6e6b27, "999999936"},        // the largest in fixed form
      {0x4e6e6b28, "1e+09"},            // the smallest in exponential form above
      {0x501502f9, "1e+10"},
      {0x3dcccccd, "0.100000001"},
      {0x38d1b718, "0.000100000005"},   // the smallest in fixed form
      {0x38d1b717, "9.99999975e-05"},   // the largest in exponential form below
      {0x3727c5ac, "9.99999975e-06"},
      {0xb727c5ac, "-9.99999975e-06"},
      {0x3727c5ad, "1.00000007e-05"},
      {0x49000001, "524288.062"},       // 524288.0625: a tie, to the even digit
      {0x4974242a, "1000002.62"},       // 1000002.625: a tie past a power of ten, down to even
      {0x4974242e, "1000002.88"},       // 1000002.875: a tie past a power of ten, up to even
      {0x5555556d, "1.46601799e+13"},   // past a power of ten, the rest above one half
      {0x1c971dc6, "1.00000381e-21"},   // the same with a negative exponent
      {0xab8cbcd9, "-1.00000141e-12"},
      {0x1c000000, "4.23516474e-22"},   // 2^-71
      {0x1bffffff, "4.23516448e-22"},   // just below it
      {0x19416d9a, "1e-23"},            // nine nines and more: up to a power of ten
      {0x7f7fffff, "3.40282347e+38"},   // the largest float
      {0x00800000, "1.17549435e-38"},   // the smallest normal one
      {0x007fffff, "1.17549421e-38"},   // the largest subnormal one
      {0x00000001, "1.40129846e-45"},   // the smallest subnormal one
      {0xbfccccce, "-1.60000014"},      // values of the game's
      {0x3f19999a, "0.600000024"},
      {0x3f1999a2, "0.600000501"},
      {0x4408cd0e, "547.203979"},
  };
  std::string out;
  for (const auto& c : cases) {
    float v;
    std::memcpy(&v, &c.bits, sizeof v);
    out.clear();
    append_float(out, v);
    EXPECT_EQ(out, c.text) << std::hex << c.bits;
  }
}

// Puts the globals a test writes back as they were, for the tests after it.
class SavedGlobals {
 public:
  SavedGlobals()
      : ch_(kalvex::ch),
        c_(kalvex::c),
        liv_(kalvex::liv),
        level_(kalvex::level),
        hast_(kalvex::hast),
        poang_(kalvex::poang),
        shipx_(kalvex::shipx),
        skott_(kalvex::skott),
        ballh_(kalvex::ballh),
        ballhv_(kalvex::ballhv),
        kill_(kalvex::kill),
        start_(kalvex::start),
        svart_(kalvex::svart),
        levelrakn_(kalvex::levelrakn),
        shipy_(kalvex::shipy),
        ballx_(kalvex::ballx),
        bally_(kalvex::bally),
        screen_(plat::screen()) {
    std::memcpy(meteor_, kalvex::meteor, sizeof meteor_);
    std::memcpy(farg_, kalvex::farg, sizeof farg_);
    std::memcpy(stor_, kalvex::stor, sizeof stor_);
    std::memcpy(blow_, kalvex::blow, sizeof blow_);
    std::memcpy(star_, kalvex::star, sizeof star_);
  }
  ~SavedGlobals() {
    kalvex::ch = ch_;
    kalvex::c = c_;
    kalvex::liv = liv_;
    kalvex::level = level_;
    kalvex::hast = hast_;
    kalvex::poang = poang_;
    kalvex::shipx = shipx_;
    kalvex::skott = skott_;
    kalvex::ballh = ballh_;
    kalvex::ballhv = ballhv_;
    kalvex::kill = kill_;
    kalvex::start = start_;
    kalvex::svart = svart_;
    kalvex::levelrakn = levelrakn_;
    kalvex::shipy = shipy_;
    kalvex::ballx = ballx_;
    kalvex::bally = bally_;
    plat::screen() = screen_;
    std::memcpy(kalvex::meteor, meteor_, sizeof meteor_);
    std::memcpy(kalvex::farg, farg_, sizeof farg_);
    std::memcpy(kalvex::stor, stor_, sizeof stor_);
    std::memcpy(kalvex::blow, blow_, sizeof blow_);
    std::memcpy(kalvex::star, star_, sizeof star_);
  }

 private:
  std::int16_t ch_;
  char c_;
  std::int16_t liv_, level_;
  float hast_, poang_, shipx_;
  std::int16_t skott_;
  float ballh_;
  std::int16_t ballhv_;
  std::int16_t kill_, start_, svart_;
  float levelrakn_, shipy_, ballx_, bally_;
  plat::Surface screen_;
  float meteor_[kSlots][5];
  std::int16_t farg_[kSlots];
  float stor_[kSlots];
  std::int16_t blow_[kSlots][6][2];
  float star_[kStars][5];
};

TEST(TraceLine, KeysInOrderAndValuesAsTheGlobalsHold) {
  const SavedGlobals saved;
  kalvex::ch = -5;
  kalvex::c = static_cast<char>(200);
  kalvex::liv = 3;
  kalvex::level = 7;
  kalvex::hast = 0.1f;
  kalvex::poang = 1234.5f;
  kalvex::shipx = 1e-7f;
  kalvex::skott = 10;
  kalvex::ballh = -2.02f;
  kalvex::ballhv = 1;
  kalvex::meteor[19][kalvex::Meteor::kRadius] = 3.25f;
  kalvex::meteor[0][kalvex::Meteor::kX] = 319.5f;
  kalvex::farg[3] = 12;
  kalvex::stor[5] = std::numeric_limits<float>::quiet_NaN();
  kalvex::blow[19][kalvex::Blow::kState][kalvex::Blow::kActive] = -7;
  kalvex::star[199][kalvex::Star::kAngle] = 6.28318548f;
  plat::screen().resize(3, 2);
  plat::screen().set(1, 1, 9);

  std::string line;
  append_trace_line(line, 12, 40, false);
  EXPECT_EQ(line.find(' '), std::string::npos);
  const Json j = Json::parse(line);
  EXPECT_EQ(j.keys(), (std::vector<std::string>{
                          "frame", "tick",  "ch",        "c",      "liv",   "kill",  "start", "level",
                          "svart", "hast",  "levelrakn", "poang",  "shipx", "shipy", "skott", "ballx",
                          "bally", "ballh", "ballhv",    "meteor", "farg",  "stor",  "blow",  "screen"}));
  EXPECT_EQ(j["frame"].i(), 12);
  EXPECT_EQ(j["tick"].i(), 40);
  EXPECT_EQ(j["ch"].i(), -5);
  EXPECT_EQ(j["c"].i(), 200);
  EXPECT_EQ(j["level"].i(), 7);
  EXPECT_EQ(j["hast"].f(), 0.1f);
  EXPECT_EQ(j["poang"].f(), 1234.5f);
  EXPECT_EQ(j["shipx"].f(), 1e-7f);
  EXPECT_EQ(j["ballh"].f(), -2.02f);
  ASSERT_EQ(j["meteor"].size(), 20u);
  ASSERT_EQ(j["meteor"][19].size(), 5u);
  EXPECT_EQ(j["meteor"][19][4].f(), 3.25f);
  EXPECT_EQ(j["meteor"][0][0].f(), 319.5f);
  EXPECT_EQ(j["farg"][3].i(), 12);
  EXPECT_TRUE(j["stor"][5].is_null());
  ASSERT_EQ(j["blow"].size(), 20u);
  ASSERT_EQ(j["blow"][19].size(), 6u);
  EXPECT_EQ(j["blow"][19][5][1].i(), -7);
  const std::uint8_t px[] = {0, 0, 0, 0, 9, 0};
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64(px, 6)));
  EXPECT_EQ(j["screen"].s(), hex);
  EXPECT_FALSE(j.has("star"));

  line.clear();
  append_trace_line(line, 12, 40, true);
  const Json s = Json::parse(line);
  EXPECT_EQ(s.keys().back(), "star");
  ASSERT_EQ(s["star"].size(), 200u);
  EXPECT_EQ(s["star"][199][4].f(), 6.28318548f);
}

// Every value at its longest text, twice: made, then copied from the texts
// kept from the line before; with stars after a line without them.
TEST(TraceLine, LongestValuesEverywhere) {
  const SavedGlobals saved;
  const float longest = -1.17549435e-38f;  // 15 characters
  for (float* v : {&kalvex::hast, &kalvex::levelrakn, &kalvex::poang, &kalvex::shipx, &kalvex::shipy, &kalvex::ballx,
                   &kalvex::bally, &kalvex::ballh}) {
    *v = longest;
  }
  for (std::int16_t* v : {&kalvex::ch, &kalvex::liv, &kalvex::kill, &kalvex::start, &kalvex::level, &kalvex::svart,
                          &kalvex::skott, &kalvex::ballhv}) {
    *v = -32768;
  }
  kalvex::c = static_cast<char>(255);
  std::fill(&kalvex::meteor[0][0], &kalvex::meteor[0][0] + kSlots * kalvex::Meteor::kFields, longest);
  std::fill(std::begin(kalvex::stor), std::end(kalvex::stor), longest);
  std::fill(&kalvex::star[0][0], &kalvex::star[0][0] + kStars * kalvex::Star::kFields, longest);
  std::fill(std::begin(kalvex::farg), std::end(kalvex::farg), std::int16_t{-32768});
  std::fill(&kalvex::blow[0][0][0], &kalvex::blow[0][0][0] + kSlots * kalvex::Blow::kPairs * 2, std::int16_t{-32768});
  plat::screen().resize(4, 4);

  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  for (const bool stars : {false, true}) {
    std::string first, again;
    append_trace_line(first, most, most, stars);
    append_trace_line(again, most, most, stars);
    EXPECT_EQ(first, again);
    const Json j = Json::parse(first);
    EXPECT_EQ(j["frame"].d(), static_cast<double>(most));
    EXPECT_EQ(j["c"].i(), 255);
    EXPECT_EQ(j["svart"].i(), -32768);
    EXPECT_EQ(j["ballh"].f(), longest);
    EXPECT_EQ(j["meteor"][19][4].f(), longest);
    EXPECT_EQ(j["stor"][19].f(), longest);
    EXPECT_EQ(j["blow"][19][5][1].i(), -32768);
    EXPECT_EQ(j["farg"][19].i(), -32768);
    EXPECT_EQ(j.has("star"), stars);
    if (stars) {
      EXPECT_EQ(j["star"][199][4].f(), longest);
    }
  }
}

// The test harness's reader, on what the trace never holds but a JSON text may.
TEST(TraceLine, HarnessJsonReader) {
  const Json j =
      Json::parse(R"( {"a":[1,-2.5e3,true,false,null],"s":"q\"\\\/\n\u00e9\ud83d\ude00","o":{}} )");
  EXPECT_EQ(j["a"][0].i(), 1);
  EXPECT_EQ(j["a"][1].d(), -2500.0);
  EXPECT_THROW(j["a"][1].i(), std::logic_error);
  EXPECT_TRUE(j["a"][2].b());
  EXPECT_FALSE(j["a"][3].b());
  EXPECT_TRUE(j["a"][4].is_null());
  EXPECT_EQ(j["s"].s(), "q\"\\/\n\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(j["o"].size(), 0u);
  EXPECT_THROW(j["missing"], std::logic_error);
  EXPECT_THROW(j["a"][5], std::logic_error);
  EXPECT_THROW(j["s"].i(), std::logic_error);
  for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "01", "1.", "\"x", "nul", "[1] 2", "\"\x01\""}) {
    EXPECT_THROW(Json::parse(bad), std::runtime_error) << bad;
  }
}

// ---- the driver ----------------------------------------------------------------

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::keys().clear();
    saved_screen_ = plat::screen();
  }
  void TearDown() override {
    plat::keys().clear();
    plat::ticker().reset();
    plat::screen() = saved_screen_;
  }
  plat::Surface saved_screen_;

  static std::vector<KeyEvent> script(const char* text) {
    std::vector<KeyEvent> ev;
    std::string err;
    EXPECT_TRUE(parse_key_script(text, ev, err)) << err;
    return ev;
  }
  // The codes waiting in the keyboard, taken out.
  static std::vector<int> drain() {
    std::vector<int> codes;
    while (plat::keys().waiting()) codes.push_back(plat::keys().take());
    return codes;
  }
  // What delay() and kbhit() tell the ticker.
  static void waited(unsigned ms) { plat::ticker().waited(ms, 0); }
  static void polled(bool found) { plat::ticker().polled(found, 0); }
  static void idle(int polls) {
    for (int i = 0; i < polls; ++i) polled(false);
  }
  static Options frames(std::uint64_t n) {
    Options o;
    o.frames = n;
    return o;
  }
};

TEST_F(DriverTest, FrameEndsAndIdlePollsAdvanceTheTick) {
  Driver d(frames(100), script("0 a\n1 b\n2 c\n3 d\n4 e\n"), nullptr, "");
  ASSERT_TRUE(d.begin());
  EXPECT_EQ(drain(), (std::vector<int>{'a'}));

  waited(100);  // the hit flash's waits are not frame ends
  waited(1);
  EXPECT_EQ(d.frame(), 0u);
  EXPECT_TRUE(drain().empty());

  waited(40);
  EXPECT_EQ(d.frame(), 1u);
  EXPECT_EQ(d.tick(), 1u);
  EXPECT_EQ(drain(), (std::vector<int>{'b'}));

  // A poll that finds a key starts the count again.
  idle(999);
  polled(true);
  idle(999);
  EXPECT_EQ(d.tick(), 1u);
  polled(false);
  EXPECT_EQ(d.tick(), 2u);
  EXPECT_EQ(d.frame(), 1u);
  EXPECT_EQ(drain(), (std::vector<int>{'c'}));

  // So does a frame end.
  idle(600);
  waited(40);
  idle(999);
  EXPECT_EQ(d.frame(), 2u);
  EXPECT_EQ(d.tick(), 3u);
  EXPECT_EQ(drain(), (std::vector<int>{'d'}));
  polled(false);
  EXPECT_EQ(d.tick(), 4u);
  EXPECT_EQ(drain(), (std::vector<int>{'e'}));
}

TEST_F(DriverTest, StopsWhenTheTickReachesTheLimit) {
  {
    Driver d(frames(2), script("2 x\n"), nullptr, "");
    ASSERT_TRUE(d.begin());
    waited(40);
    try {
      waited(40);
      FAIL() << "no stop at tick 2";
    } catch (const plat::RunEnded& e) {
      EXPECT_EQ(e.status, 0);
    }
    EXPECT_EQ(drain(), (std::vector<int>{'x'}));  // delivered before the stop
  }
  {
    Driver d(frames(1), {}, nullptr, "");
    ASSERT_TRUE(d.begin());
    idle(999);
    EXPECT_THROW(polled(false), plat::RunEnded);
    EXPECT_EQ(d.frame(), 0u);
  }
  {
    Driver d(frames(0), script("0 a\n"), nullptr, "");
    EXPECT_FALSE(d.begin());
  }
}

TEST_F(DriverTest, AFullBufferDropsKeys) {
  // 16 keystrokes at tick 0, the first an extended one: it takes one place.
  Driver d(frames(5), script("0 left a b c d e f g h i j k l m n o\n1 p\n"), nullptr, "");
  ASSERT_TRUE(d.begin());
  EXPECT_EQ(plat::keys().size(), 15);
  EXPECT_EQ(drain(),
            (std::vector<int>{0, 75, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n'}));
  waited(40);
  EXPECT_EQ(drain(), (std::vector<int>{'p'}));
}

TEST_F(DriverTest, TraceHasALinePerFrameEndOnly) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  plat::screen().resize(4, 4);
  Driver d(frames(100), {}, f, "tmp");
  ASSERT_TRUE(d.begin());
  waited(40);
  idle(2000);
  waited(100);
  waited(40);
  ASSERT_TRUE(d.finish()) << d.error();
  std::rewind(f);
  std::vector<std::pair<std::int64_t, std::int64_t>> got;
  char buf[1 << 14];
  while (std::fgets(buf, sizeof buf, f)) {
    const std::size_t n = std::strlen(buf);
    ASSERT_GT(n, 0u);
    ASSERT_EQ(buf[n - 1], '\n');
    const Json j = Json::parse(std::string_view(buf, n - 1));
    got.emplace_back(j["frame"].i(), j["tick"].i());
  }
  std::fclose(f);
  EXPECT_EQ(got, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 1}, {2, 4}}));
}

TEST_F(DriverTest, ShotsAndWriteFailures) {
  const test::TempFolder folder("driver");
  const fs::path& dir = folder.path();
  plat::screen().resize(5, 3);
  plat::screen().set(4, 2, 14);

  Options o = frames(10);
  o.shots = {{2, 2, 1}};
  o.out = dir.string();
  {
    Driver d(o, {}, nullptr, "");
    ASSERT_TRUE(d.begin());
    waited(40);
    waited(40);
    waited(40);
    EXPECT_FALSE(fs::exists(dir / "frame-000001.png"));
    EXPECT_FALSE(fs::exists(dir / "frame-000003.png"));
    plat::Image img;
    std::string err;
    ASSERT_TRUE(plat::read_png((dir / "frame-000002.png").string(), img, err)) << err;
    EXPECT_EQ(img.at(4, 2), 14u);
  }

  // A shot that cannot be written ends the run with status 3.
  o.out = (dir / "missing").string();
  o.shots = {{1, 1, 1}};
  {
    Driver d(o, {}, nullptr, "");
    ASSERT_TRUE(d.begin());
    try {
      waited(40);
      FAIL() << "the failed shot did not end the run";
    } catch (const plat::RunEnded& e) {
      EXPECT_EQ(e.status, kWriteFailed);
    }
    EXPECT_FALSE(d.finish());
    EXPECT_EQ(d.error().rfind("shot of frame 1: cannot create '", 0), 0u) << d.error();
  }

  // A full disk shows when the buffered trace is written out.
  std::FILE* full = kHasFullDevice ? std::fopen("/dev/full", "wb") : nullptr;
  if (full) {
    Driver d(frames(10), {}, full, "'/dev/full'");
    ASSERT_TRUE(d.begin());
    waited(40);
    EXPECT_FALSE(d.finish());
    EXPECT_EQ(d.error(), "--trace: cannot write '/dev/full': No space left on device");
    std::fclose(full);
  }
}

// ---- the program -----------------------------------------------------------------

TEST(Program, BadInputIsOneLineAndStatus2WithNoTrace) {
  const test::TempFolder dir("bad-input");
  const std::string file = dir / "file";
  std::ofstream(file) << "x";
  const std::string shots = file + "/shots";
  const struct {
    std::vector<std::string> args;
    const char* keys;
    std::string err;
  } cases[] = {
      {{"--frames", "x"}, "", "kalvex-headless: --frames: expected a whole number, got 'x' (see --help)\n"},
      {{"--bogus"}, "", "kalvex-headless: --bogus: unknown option (see --help)\n"},
      {{"--version", "--bogus"}, "", "kalvex-headless: --bogus: unknown option (see --help)\n"},
      {{"--frames", "x", "--version"},
       "",
       "kalvex-headless: --frames: expected a whole number, got 'x' (see --help)\n"},
      {{}, "5 left\n\n# c\n7 Left\n", "kalvex-headless: keys line 4: unknown key 'Left'\n"},
      {{"--seed", "3"},
       "seed 1\n0 a\nend 9\n10 b\n",
       "kalvex-headless: keys line 4: a key line after the end line (line 3)\n"},
      {{"--keys", "/nonexistent/keys.txt"},
       "",
       "kalvex-headless: --keys: cannot open '/nonexistent/keys.txt': No such file or directory\n"},
      {{"--out", shots, "--shot", "1"},
       "",
       "kalvex-headless: --out: cannot create folder " + plat::in_quotes(shots) + ": Not a directory\n"},
  };
  for (const auto& c : cases) {
    const auto run = test::run_headless(c.args, c.keys);
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(fs::exists(run.dir / "trace.jsonl")) << c.err;
  }

  test::RunSpec request;
  request.args = {"--trace", "/nonexistent/trace.jsonl"};
  request.trace = false;
  const auto run = test::run_headless(request);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(
      run.err,
      "kalvex-headless: --trace: cannot create '/nonexistent/trace.jsonl': No such file or directory\n");
}

TEST(Program, HelpZeroFramesAndTraceOnStandardOutput) {
  test::RunSpec help;
  help.args = {"--help"};
  help.trace = false;
  const auto h = test::run_headless(help);
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out.rfind("usage: kalvex-headless", 0), 0u) << h.out;
  EXPECT_NE(h.out.find("\n  --mode vga|ega          a screen of 640 x 480"), std::string::npos) << h.out;
  EXPECT_TRUE(h.err.empty());

  test::RunSpec version;
  version.args = {"--version"};
  version.trace = false;
  const auto v = test::run_headless(version);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(test::as_text(v.out), std::string("kalvex-headless ") + cli::version() + "\n");

  const auto z = test::run_headless({"--frames", "0"});
  EXPECT_EQ(z.status, 0) << z.err;
  EXPECT_TRUE(fs::exists(z.dir / "trace.jsonl"));
  EXPECT_TRUE(z.frames.empty());

  test::RunSpec out;
  out.args = {"--frames", "3", "--trace", "-"};
  out.trace = false;
  const auto o = test::run_headless(out);
  EXPECT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 3);
  EXPECT_EQ(Json::parse(o.out.substr(o.out.rfind('\n', o.out.size() - 2) + 1))["frame"].i(), 3);
}

TEST(Program, TraceIsOneLinePerFrameAndRepeatable) {
  const auto a = test::run_headless({"--frames", "60", "--seed", "9", "--trace-stars"});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(a.frames.size(), 60u);
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    EXPECT_EQ(a.frames[i]["frame"].i(), static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(a.frames[i]["tick"].i(), static_cast<std::int64_t>(i + 1));
  }
  EXPECT_EQ(a.frames[0]["star"].size(), 200u);

  const auto b = test::run_headless({"--frames", "60", "--seed", "9", "--trace-stars"});
  ASSERT_EQ(b.frames.size(), 60u);
  for (std::size_t i = 0; i < 60; ++i) {
    ASSERT_EQ(a.frames[i]["screen"].s(), b.frames[i]["screen"].s()) << "frame " << i + 1;
    ASSERT_EQ(a.frames[i]["star"][17][0].f(), b.frames[i]["star"][17][0].f()) << "frame " << i + 1;
  }
  const auto other = test::run_headless({"--frames", "60", "--seed", "10", "--trace-stars"});
  ASSERT_EQ(other.frames.size(), 60u);
  EXPECT_NE(a.frames[59]["screen"].s(), other.frames[59]["screen"].s());
}

// A recording's seed, mode and end are the run's unless the command line
// says otherwise.
TEST(Program, AReplayFileGivesSeedModeAndEnd) {
  const char* recording = "# recorded\nseed 9\nmode ega\n0 a\n40 left\nend 50\n";
  const auto from_file = test::run_headless({}, recording);
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  const auto explicit_run =
      test::run_headless({"--seed", "9", "--mode", "ega", "--frames", "50"}, "0 a\n40 left\n");
  ASSERT_EQ(from_file.frames.size(), 50u);
  ASSERT_EQ(explicit_run.frames.size(), 50u);
  for (std::size_t f = 0; f < 50; f += 7) {
    EXPECT_EQ(from_file.frames[f]["screen"].s(), explicit_run.frames[f]["screen"].s()) << "frame " << f + 1;
  }
  EXPECT_EQ(from_file.frames[49]["screen"].s(), explicit_run.frames[49]["screen"].s());

  const auto overridden = test::run_headless({"--seed", "10", "--mode", "vga", "--frames", "20"}, recording);
  const auto plain = test::run_headless({"--seed", "10", "--frames", "20"}, "0 a\n40 left\n");
  ASSERT_EQ(overridden.frames.size(), 20u);
  EXPECT_EQ(overridden.frames[19]["screen"].s(), plain.frames[19]["screen"].s());
  EXPECT_NE(overridden.frames[19]["screen"].s(), explicit_run.frames[19]["screen"].s());
}

// A shot holds the screen of its frame's trace line, in the chosen mode.
TEST(Program, ShotMatchesItsTraceLine) {
  const auto run = test::run_headless({"--frames", "3", "--mode", "ega", "--shot", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.frames.size(), 3u);
  plat::Image img;
  std::string err;
  ASSERT_TRUE(plat::read_png((run.dir / "frame-000002.png").string(), img, err)) << err;
  EXPECT_TRUE(img.indexed);
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 350);
  std::vector<std::uint8_t> px(img.px.begin(), img.px.end());
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64(px.data(), px.size())));
  EXPECT_EQ(run.frames[1]["screen"].s(), hex);
  EXPECT_NE(run.frames[0]["screen"].s(), run.frames[1]["screen"].s());
  EXPECT_FALSE(fs::exists(run.dir / "frame-000003.png"));
}

// --shot-aspect 4:3 stretches a 350-line screen's shots to 640 x 480 by
// repeating rows (row y shows row y * 350 / 480); a 480-line screen's shots
// and the exact ones are as they were.
TEST(Program, ShotAspectStretchesA350LineScreenByNearestRows) {
  test::RunSpec exact;
  exact.args = {"--frames", "160", "--mode", "ega", "--shot", "155"};
  test::RunSpec stretched = exact;
  stretched.args.insert(stretched.args.end(), {"--shot-aspect", "4:3"});
  const auto a = test::run_headless(exact);
  const auto b = test::run_headless(stretched);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  plat::Image ia, ib;
  std::string err;
  ASSERT_TRUE(plat::read_png((a.dir / "frame-000155.png").string(), ia, err)) << err;
  ASSERT_TRUE(plat::read_png((b.dir / "frame-000155.png").string(), ib, err)) << err;
  ASSERT_EQ(ia.height, 350);
  ASSERT_EQ(ib.width, 640);
  ASSERT_EQ(ib.height, 480);
  EXPECT_TRUE(ib.indexed);
  for (int y = 0; y < 480; ++y) {
    const auto from = ia.px.begin() + (y * 350 / 480) * 640;
    ASSERT_TRUE(std::equal(from, from + 640, ib.px.begin() + y * 640)) << "row " << y;
  }
  ASSERT_EQ(a.frames.size(), b.frames.size());
  EXPECT_EQ(a.frames.back()["screen"].s(), b.frames.back()["screen"].s());  // the trace is the same

  const auto vga = test::run_headless({"--frames", "3", "--shot", "2", "--shot-aspect", "4:3"});
  ASSERT_EQ(vga.status, 0) << vga.err;
  ASSERT_TRUE(plat::read_png((vga.dir / "frame-000002.png").string(), ia, err)) << err;
  EXPECT_EQ(ia.height, 480);
}

// Enter pauses the game in a loop that only polls the keyboard: scripted time
// passes there by idle ticks, and a key at a later tick ends the pause.
TEST(Program, PauseAdvancesTheTickWithoutFrames) {
  const char* keys =
      "200 enter    # leave the instruction screen\n"
      "300 enter    # pause in the next frame\n"
      "305 x        # end the pause\n";
  const auto run = test::run_headless({"--frames", "320"}, keys);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GE(run.frames.size(), 301u);
  EXPECT_EQ(run.frames[299]["tick"].i(), 300);
  EXPECT_EQ(run.frames[300]["frame"].i(), 301);
  EXPECT_EQ(run.frames[300]["tick"].i(), 306);
  EXPECT_EQ(run.frames.back()["tick"].i(), 320);
  EXPECT_EQ(run.frames.size(), 315u);

  // The same script on standard input gives the same run.
  test::RunSpec request;
  request.args = {"--frames", "320", "--keys", "-"};
  request.stdin_text = keys;
  const auto piped = test::run_headless(request);
  ASSERT_EQ(piped.status, 0) << piped.err;
  ASSERT_EQ(piped.frames.size(), run.frames.size());
  EXPECT_EQ(piped.frames.back()["screen"].s(), run.frames.back()["screen"].s());
}

// Runs writing the same shots into one folder at once never meet in a
// temporary file: every run succeeds and every file is one whole PNG.
TEST(Program, ConcurrentRunsShareAShotFolder) {
  const test::TempFolder folder("shared");
  const fs::path dir = folder.path() / "shots";
  std::string frames;
  for (int f = 151; f <= 400; ++f) {
    if (f > 151) frames += ',';
    frames += std::to_string(f);
  }
  std::vector<std::future<test::Run>> runs;
  for (int i = 0; i < 8; ++i) {
    runs.push_back(std::async(std::launch::async, [&] {
      test::RunSpec request;
      request.args = {"--frames", "400", "--shot", frames, "--out", dir.string()};
      request.trace = false;
      return test::run_headless(request);
    }));
  }
  for (auto& r : runs) {
    const test::Run run = r.get();
    EXPECT_EQ(run.status, 0) << run.err;
  }
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    ++files;
    plat::Image img;
    std::string err;
    EXPECT_TRUE(plat::read_png(e.path().string(), img, err)) << err;
    // Nothing after the end chunk: no other writer's bytes.
    std::ifstream in(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("IEND"), bytes.size() - 8) << e.path();
  }
  EXPECT_EQ(files, 250u);
}

TEST(Program, InputLimitsAndEchoes) {
  // A key script over 64 MiB is refused, even from an endless source.
  test::RunSpec big;
  big.args = {"--keys", "-"};
  big.stdin_text = std::string((std::size_t{64} << 20) + 1, '\n');
  big.trace = false;
  const auto b = test::run_headless(big);
  EXPECT_EQ(b.status, 2);
  EXPECT_EQ(b.err, "kalvex-headless: --keys: standard input is larger than 64 MiB\n");

  // A 10 MB bad line is named in one short line.
  const auto l = test::run_headless({"--frames", "1"}, "5 " + std::string(10 << 20, 'q') + "\r\n");
  EXPECT_EQ(l.status, 2);
  ASSERT_LT(l.err.size(), 300u) << "a message of " << l.err.size() << " bytes";
  std::string want = "kalvex-headless: keys line 1: unknown key '";
  want.append(plat::kQuotedMax, 'q');
  want += "'... (10485760 bytes)\n";
  EXPECT_EQ(l.err, want);

  // The shot folder is made only for shots.
  const test::TempFolder folder("noshot");
  const fs::path none = folder.path() / "shots";
  const auto n = test::run_headless({"--frames", "2", "--out", none.string()});
  EXPECT_EQ(n.status, 0) << n.err;
  EXPECT_FALSE(fs::exists(none));
}

// A recording cut at any byte, as by a crash, a kill or a full disk, either
// replays exactly as the recording does up to the keys it still holds, or is
// refused with status 2: never another game with status 0.
TEST(Program, ACutRecordingReplaysItsWholeLinesOrIsRefused) {
  const std::string full =
      "# kalvex 1.0.0 recording: kalvex --replay FILE, or kalvex-headless --keys FILE\n"
      "seed 4242\nmode vga\n151 space\n205 left\n210 left left\n228 space\n300 enter\n"
      "304 right\n330 up\n401 space\n444 down right\n592 space\nend 640\n";
  KeyScript whole;
  std::string err;
  ASSERT_TRUE(parse_key_script(full, whole, err)) << err;

  // Each accepted cut reads as the cut back to its last whole line; those
  // are run below.
  std::vector<std::size_t> line_cuts;
  std::size_t refused = 0;
  for (std::size_t n = 0; n <= full.size(); ++n) {
    const std::string_view cut = std::string_view(full).substr(0, n);
    const std::size_t whole_lines = cut.rfind('\n') + 1;  // 0 when there is none
    KeyScript got, back;
    if (!parse_key_script(cut, got, err)) {
      ++refused;
      continue;
    }
    ASSERT_TRUE(parse_key_script(cut.substr(0, whole_lines), back, err)) << n << ": " << err;
    const auto same_keys = [](const KeyScript& a, const KeyScript& b) {
      return std::equal(a.keys.begin(), a.keys.end(), b.keys.begin(), b.keys.end(),
                        [](const KeyEvent& x, const KeyEvent& y) {
                          return x.tick == y.tick && x.key.code == y.key.code && x.key.scan == y.key.scan;
                        });
    };
    EXPECT_TRUE(got.seed == back.seed && got.mode == back.mode && got.end == back.end && same_keys(got, back))
        << "the cut at byte " << n << " is another game: " << cut.substr(whole_lines);
    if (whole_lines == n) line_cuts.push_back(n);
  }
  EXPECT_GT(refused, full.size() / 2);
  // A cut inside the first line, before it says what the file is, is
  // refused too: read as a script of no keys, it would be a seed-1 game.
  for (std::size_t n = 1; n < full.find('\n'); ++n) {
    KeyScript got;
    EXPECT_FALSE(parse_key_script(full.substr(0, n), got, err)) << "the cut at byte " << n;
  }

  const auto traced = [](const std::string& keys) {
    const auto run = test::run_headless({"--frames", "640"}, keys);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.frames;
  };
  const std::vector<Json> reference = traced(full);
  ASSERT_EQ(reference.back()["tick"].i(), 640);
  for (const std::size_t n : line_cuts) {
    const std::string cut = full.substr(0, n);
    KeyScript s;
    ASSERT_TRUE(parse_key_script(cut, s, err));
    if (!s.seed) continue;  // only the first line: no game yet
    // The same frames, up to the tick of the first key the cut lost.
    const std::int64_t until =
        s.keys.size() < whole.keys.size() ? static_cast<std::int64_t>(whole.keys[s.keys.size()].tick) : 640;
    const std::vector<Json> got = traced(cut);
    for (std::size_t f = 0; f < reference.size() && reference[f]["tick"].i() <= until; ++f) {
      ASSERT_LT(f, got.size());
      ASSERT_EQ(got[f]["screen"].s(), reference[f]["screen"].s())
          << "cut at byte " << n << ", frame " << f + 1;
      ASSERT_EQ(got[f]["poang"].i(), reference[f]["poang"].i()) << "cut at byte " << n << ", frame " << f + 1;
    }
  }
}

// A file written that could only replace a file read or another file
// written, or a trace whose name its folder cannot hold, is refused before
// the run (status 2), and the files read are kept.
TEST(Program, ATraceThatCannotEndWellIsRefusedBeforeTheRun) {
  const test::TempFolder dir("trace-name");
  const std::string keys = dir / "game.kvx";
  const std::string script = "seed 3\n151 space\nend 400\n";
  std::ofstream(keys, std::ios::binary) << script;
  const std::string long_name = dir / (std::string(300, 't') + ".jsonl");
  const std::string state = dir / "state.kvx";
  const std::string state_text = "seed 3\n151 space\nend 200\n";
  std::ofstream(state, std::ios::binary) << state_text;
  const std::string out = dir / "out.jsonl";
  const std::string out_again = (fs::path(out).parent_path() / "." / "out.jsonl").string();
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  std::vector<Case> cases = {
      {{"--keys", keys, "--trace", keys},
       "kalvex-headless: --trace: " + plat::in_quotes(keys) +
           " is the key script (--keys), which it would overwrite\n"},
      {{"--keys", keys, "--save-state", "100", keys},
       "kalvex-headless: --save-state: " + plat::in_quotes(keys) +
           " is the key script (--keys), which it would overwrite\n"},
      {{"--from-state", state, "--trace", state},
       "kalvex-headless: --trace: " + plat::in_quotes(state) +
           " is the save state read (--from-state), which it would overwrite\n"},
      {{"--keys", keys, "--trace", out, "--save-state", "100", out_again},
       "kalvex-headless: --save-state: " + plat::in_quotes(out_again) +
           " is the trace (--trace), which it would overwrite\n"},
      {{"--keys", keys, "--trace", long_name},
       "kalvex-headless: --trace: cannot create " + plat::in_quotes(long_name) + ": File name too long\n"},
  };
#ifndef _WIN32  // links are left to the system on Windows
  fs::create_symlink(keys, dir / "link.kvx");
  cases.push_back({{"--keys", keys, "--trace", dir / "link.kvx"},
                   "kalvex-headless: --trace: " + plat::in_quotes(dir / "link.kvx") +
                       " is the key script (--keys), which it would overwrite\n"});
#endif
  for (const auto& c : cases) {
    test::RunSpec request;
    request.args = c.args;
    request.trace = false;
    const test::Run run = test::run_headless(request);
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
  }
  for (const auto& [name, text] : {std::pair{keys, script}, std::pair{state, state_text}}) {
    std::ifstream in(name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), text)
        << name;
  }
  EXPECT_FALSE(fs::exists(out));
}

// A run killed at any moment, as a crash or the task manager ends it, leaves
// only whole shots under their names: a shot takes its name in one step once
// it is written.
TEST(Program, AKilledRunLeavesOnlyWholeShots) {
  const test::TempFolder dir("killed");
  const std::string shots = dir / "shots";
  fs::create_directories(shots);
  for (const int ms : {600, 950, 1300}) {
    const test::ChildRun run = test::run_child(
        {test::headless_path(), "--frames", "100000000", "--shot", "1-100000000/3", "--out", shots},
        test::empty_input(), dir / "out.txt", dir / "err.txt", std::chrono::milliseconds(ms));
    ASSERT_TRUE(run.error.empty()) << run.error;
    EXPECT_TRUE(run.timed_out) << "status " << run.status;
  }
  std::size_t whole = 0;
  for (const auto& e : fs::directory_iterator(shots)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("frame-", 0) != 0) continue;
    plat::Image img;
    std::string err;
    EXPECT_TRUE(plat::read_png(e.path().string(), img, err)) << name << ": " << err;
    ++whole;
  }
  EXPECT_GT(whole, 3u);
}

// POSIX only from here: signals, resource limits, FIFOs and the full device
// (on Windows, Ctrl+C and the console's close are tested in a window under
// Wine, and a write failure by the tests above).
#ifndef _WIN32
// A child kalvex-headless with its standard error in a pipe and standard
// output where asked; `setup` runs in the child before the program starts,
// `act` in the parent once it has.
struct Ended {
  int status = -1;  // the exit status, or 128 + the signal
  std::string err;
};
Ended run_child(const std::vector<std::string>& args, int out_fd, const std::function<void(pid_t)>& act,
                const std::function<void()>& setup = nullptr) {
  Ended e;
  int err_pipe[2];
  if (::pipe(err_pipe) != 0) return e;
  const pid_t pid = fork();
  if (pid == 0) {
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(s, SIG_DFL);
    ::dup2(err_pipe[1], 2);
    if (out_fd >= 0) ::dup2(out_fd, 1);
    if (setup) setup();
    std::vector<char*> argv{const_cast<char*>(test::headless_path())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(err_pipe[1]);
  if (act) act(pid);
  char buf[512];
  for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) > 0;)
    e.err.append(buf, static_cast<std::size_t>(n));
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return e;
}

// A script that needs more memory than the process may have is one line and
// status 2, never an abort: a 64 MiB script of one line takes little more
// than its own size, and one of 2 million ticks of 15 keys each does not fit
// under 256 MiB.
TEST(Program, ScriptMemoryIsBoundedAndAShortageIsStatus2) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
#endif
  const test::TempFolder dir("memory");
  const std::string one_line = dir / "one-line.txt";
  const std::string many = dir / "many.txt";
  {
    std::string text = "7";
    while (text.size() + 3 < (std::size_t{64} << 20)) text += " a";
    std::ofstream(one_line, std::ios::binary) << text << '\n';
    text.clear();
    for (int t = 0; text.size() + 40 < kMaxScriptBytes; ++t)
      text += std::to_string(t) + " a b c d e f g h i j k l m n o\n";
    std::ofstream(many, std::ios::binary) << text;
  }
  const auto run_limited = [](const std::string& keys) {
    return run_child({"--keys", keys, "--frames", "1"}, -1, nullptr, [] {
      const rlimit limit{std::size_t{256} << 20, std::size_t{256} << 20};
      ::setrlimit(RLIMIT_AS, &limit);
    });
  };
  const Ended small = run_limited(one_line);
  EXPECT_EQ(small.status, 0) << small.err;
  EXPECT_EQ(small.err, "");
  const Ended big = run_limited(many);
  EXPECT_EQ(big.status, 2);
  EXPECT_EQ(big.err, "kalvex-headless: --keys: not enough memory to read '" + many + "'\n");
}

// SIGINT, SIGTERM or SIGHUP stop a run at its next tick: it ends by the
// signal, as it would by default, and leaves no trace and no temporary file,
// only the whole shots written before.
TEST(Program, ASignalEndsTheRunAndLeavesNoTemporaryFiles) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const fs::path dir = fs::temp_directory_path() / ("kalvex-signal-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string trace = (dir / "trace.jsonl").string();
    const std::string out = dir.string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
      execl(test::headless_path(), test::headless_path(), "--frames", "100000000", "--trace", trace.c_str(),
            "--shot", "1-100000000/25", "--out", out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Once some shots are there the run is well under way.
    for (int i = 0; i < 2000 && !fs::exists(dir / "frame-000051.png"); ++i) usleep(5000);
    ::kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    std::size_t shots = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.rfind("frame-", 0), 0u) << name;
      ++shots;
    }
    EXPECT_GE(shots, 2u);
    fs::remove_all(dir);
  }
}

// A signal while opening a FIFO (which waits for the other end) ends the
// program by the signal without a false error; a trace pipe whose reader has
// gone is a failed write, said in one line with status 3.
TEST(Program, PipesAndFifosEndTruthfully) {
  const test::TempFolder dir("fifo");
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const char* option : {"--keys", "--trace"}) {
    const Ended e = run_child({option, fifo, "--frames", "5"}, -1, [](pid_t pid) {
      usleep(200000);
      ::kill(pid, SIGTERM);
    });
    EXPECT_EQ(e.status, 128 + SIGTERM) << option;
    EXPECT_EQ(e.err, "") << option;
  }
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);  // nobody reads the trace
  const Ended e = run_child({"--frames", "3000", "--trace", "-"}, out[1], [&](pid_t) { ::close(out[1]); });
  EXPECT_EQ(e.status, 3);
  EXPECT_EQ(e.err, "kalvex-headless: --trace: cannot write standard output: Broken pipe\n");
}

TEST(Program, TraceWriteFailureIsStatus3) {
  if (!kHasFullDevice) GTEST_SKIP() << "no /dev/full";
  test::RunSpec request;
  request.args = {"--frames", "5", "--trace", "/dev/full"};
  request.trace = false;
  const auto run = test::run_headless(request);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "kalvex-headless: --trace: cannot write '/dev/full': No space left on device\n");
}
#endif

}  // namespace
}  // namespace kalvex::runner
