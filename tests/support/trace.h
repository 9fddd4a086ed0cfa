// Test support: runs the built kalvex-headless as a child process and reads
// its trace back as JSON values.
//
//   auto run = kalvex::test::run_headless({"--frames", "400"}, "200 space\n300 left left\n");
//   ASSERT_EQ(run.status, 0) << run.err;
//   const auto& last = run.frames.back();
//   EXPECT_EQ(last["tick"].i(), 400);
//   EXPECT_FLOAT_EQ(last["meteor"][3][4].f(), 12.5f);
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kalvex::test {

// A JSON value: null, true/false, a number, a string, an array or an object,
// as a view into a parsed text (nlohmann::ordered_json, which keeps the keys
// in the order written) that every value taken from it keeps alive, so values
// are cheap to copy and safe to keep. The accessors throw std::logic_error
// when the value is not of the kind asked for or a key or index is missing,
// which fails the test that asked.
class Json {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  Json();  // null

  Kind kind() const;
  bool is_null() const { return kind() == Kind::Null; }

  // An integer number (no fraction, no exponent).
  std::int64_t i() const;
  // A number as the 32-bit float it reads back to.
  float f() const;
  // A number as a double.
  double d() const;
  bool b() const;
  std::string s() const;

  // Array elements and object members.
  Json at(std::size_t index) const;
  template <std::integral I>
  Json operator[](I index) const {
    // A negative index wraps to one past any end, and so is reported missing.
    return at(static_cast<std::size_t>(index));
  }
  // A field of a record (Meteor::kRadius and the like) as the index.
  template <class E>
  requires std::is_enum_v<E> Json operator[](E field) const {
    return (*this)[static_cast<std::underlying_type_t<E>>(field)];
  }
  Json operator[](std::string_view key) const;
  Json operator[](const char* key) const { return (*this)[std::string_view(key)]; }
  bool has(std::string_view key) const;
  // Elements of an array or members of an object.
  std::size_t size() const;
  // The keys of an object, in the order written.
  std::vector<std::string> keys() const;

  // Parses one JSON text; throws std::runtime_error with the offset of the
  // first error.
  static Json parse(std::string_view text);

 private:
  Json(std::shared_ptr<const nlohmann::ordered_json> root, const nlohmann::ordered_json* node)
      : root_(std::move(root)), node_(node) {}
  std::shared_ptr<const nlohmann::ordered_json> root_;
  const nlohmann::ordered_json* node_;
};

// What a child run of kalvex-headless left behind.
struct Run {
  int status = -1;           // exit status; -1 when it died by a signal or timed out
  std::string out;           // standard output
  std::string err;           // standard error
  std::vector<Json> frames;  // the trace, one value per line, when traced
  // A fresh folder of this run, removed when the last copy of the Run goes:
  // shots go here unless the arguments name another --out.
  std::filesystem::path dir;
  std::shared_ptr<void> dir_owner;
};

struct RunSpec {
  std::vector<std::string> args;
  std::string keys;           // a key script, passed with --keys FILE when not empty
  bool trace = true;          // add --trace FILE and parse it into Run::frames
  std::string stdin_text;     // the child's standard input (empty: /dev/null)
  int timeout_seconds = 300;  // the child is killed after this
};

// Runs kalvex-headless and waits for it. A failure of the harness itself (no
// child, a trace line that is not JSON) is a test failure.
Run run_headless(const RunSpec& request);
Run run_headless(std::vector<std::string> args, std::string keys = {});

// The path of the built kalvex-headless.
const char* headless_path();

}  // namespace kalvex::test
