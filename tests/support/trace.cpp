/*
 * Runs the headless program in a fresh folder, turns what it leaves there into a Run, and gives
 * checked access to JSON values. run_headless writes the key script and the input as files and
 * starts the child through run_child; then it reads the output files and parses the trace line by
 * line. A Json shares ownership of its whole parsed document and points at one node inside it,
 * which stays valid because the document is const. Harness failures are recorded with ADD_FAILURE,
 * and the Run is returned as far as it got.
 */
#include "tests/support/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.h"

extern char** environ;

namespace kalvex::test {

// ---- values ----------------------------------------------------------------

namespace {

using Value = nlohmann::ordered_json;

const char* kind_name(Json::Kind k) {
  switch (k) {
    case Json::Kind::Null:
      return "null";
    case Json::Kind::Bool:
      return "a boolean";
    case Json::Kind::Number:
      return "a number";
    case Json::Kind::String:
      return "a string";
    case Json::Kind::Array:
      return "an array";
    case Json::Kind::Object:
      return "an object";
  }
  return "?";
}

// Whatever fits no other kind comes out as Null.
Json::Kind kind_of(const Value& v) {
  if (v.is_boolean()) return Json::Kind::Bool;
  if (v.is_number()) return Json::Kind::Number;
  if (v.is_string()) return Json::Kind::String;
  if (v.is_array()) return Json::Kind::Array;
  if (v.is_object()) return Json::Kind::Object;
  return Json::Kind::Null;
}

// Hands back the same reference, so an accessor can check and read in one expression.
const Value& expect_kind(const Value& v, Json::Kind k) {
  if (kind_of(v) != k)
    throw std::logic_error(std::string("JSON value is ") + kind_name(kind_of(v)) + ", not " + kind_name(k));
  return v;
}

// One null value shared by the default Json objects, so that they too have a node to point at; as
// a local static it is ready whenever first asked for.
const std::shared_ptr<const Value>& null_value() {
  static const auto null = std::make_shared<const Value>();
  return null;
}

}  // namespace

Json::Json() : root_(null_value()), node_(root_.get()) {}

Json::Kind Json::kind() const { return kind_of(*node_); }

// Goes by how the number was written: 400 passes, while 400.0 and 4e2 throw, as the parser stores
// those as floating point.
std::int64_t Json::i() const {
  const Value& v = expect_kind(*node_, Kind::Number);
  if (!v.is_number_integer()) throw std::logic_error("JSON number " + v.dump() + " is not an integer");
  return v.get<std::int64_t>();
}

// The trace writes nine significant digits, which read back through a double
// to the same 32-bit float.
float Json::f() const { return static_cast<float>(d()); }

double Json::d() const { return expect_kind(*node_, Kind::Number).get<double>(); }

bool Json::b() const { return expect_kind(*node_, Kind::Bool).get<bool>(); }

std::string Json::s() const { return expect_kind(*node_, Kind::String).get<std::string>(); }

Json Json::at(std::size_t index) const {
  const Value& v = expect_kind(*node_, Kind::Array);
  if (index >= v.size()) {
    throw std::logic_error("JSON index " + std::to_string(index) + " past the end of " +
                           std::to_string(v.size()) + " elements");
  }
  // The copy of root_ keeps the document alive; the pointer leads into it.
  return Json(root_, &v[index]);
}

Json Json::operator[](std::string_view key) const {
  const Value& v = expect_kind(*node_, Kind::Object);
  const auto it = v.find(key);
  if (it == v.end()) throw std::logic_error("JSON object has no key '" + std::string(key) + "'");
  return Json(root_, &*it);
}

bool Json::has(std::string_view key) const { return expect_kind(*node_, Kind::Object).contains(key); }

std::size_t Json::size() const {
  // A string or number throws here, where the library's own size() would answer 1.
  if (!node_->is_array()) expect_kind(*node_, Kind::Object);
  return node_->size();
}

std::vector<std::string> Json::keys() const {
  std::vector<std::string> k;
  for (const auto& [key, value] : expect_kind(*node_, Kind::Object).items()) k.push_back(key);
  return k;
}

Json Json::parse(std::string_view text) {
  try {
    auto root = std::make_shared<const Value>(Value::parse(text));
    // Taken before the move, which empties root; the value itself stays where it is on the heap.
    const Value* top = root.get();
    return Json(std::move(root), top);
  } catch (const Value::parse_error& e) {
    // The library's parse_error is not a std::runtime_error, which is what run_headless catches.
    throw std::runtime_error(e.what());
  }
}

// ---- child runs ------------------------------------------------------------

const char* headless_path() { return KALVEX_HEADLESS_PATH; }

namespace {

// A file that cannot be opened reads as empty.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
  // Flushed first, so that a failed write of buffered text shows in the result.
  return static_cast<bool>(out.flush());
}

// Matches whole arguments: "--out=x" does not count as "--out".
bool has_arg(const std::vector<std::string>& args, std::string_view a) {
  return std::find(args.begin(), args.end(), a) != args.end();
}

}  // namespace

Run run_headless(const RunSpec& request) {
  Run run;
  std::string error;
  run.dir = make_temp_folder(std::filesystem::temp_directory_path(), "kalvex-run-", error);
  if (run.dir.empty()) {
    ADD_FAILURE() << "cannot make a folder for the run: " << error;
    return run;
  }
  // There is no object behind this pointer: it exists for its deleter, which runs even though the
  // pointer is null.
  run.dir_owner = std::shared_ptr<void>(nullptr, [dir = run.dir](void*) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });

  std::vector<std::string> argv{headless_path()};
  argv.insert(argv.end(), request.args.begin(), request.args.end());
  const auto keys_file = run.dir / "keys.txt";
  const auto trace_file = run.dir / "trace.jsonl";
  if (!request.keys.empty()) {
    if (!write_file(keys_file, request.keys)) ADD_FAILURE() << "cannot write " << keys_file;
    argv.insert(argv.end(), {"--keys", keys_file.string()});
  }
  if (request.trace) argv.insert(argv.end(), {"--trace", trace_file.string()});
  if (has_arg(request.args, "--shot") && !has_arg(request.args, "--out")) {
    argv.insert(argv.end(), {"--out", run.dir.string()});
  }
  std::string in = empty_input();
  if (!request.stdin_text.empty()) {
    in = (run.dir / "stdin").string();
    if (!write_file(in, request.stdin_text)) ADD_FAILURE() << "cannot write " << in;
  }
  const auto out_file = run.dir / "stdout";
  const auto err_file = run.dir / "stderr";

  const ChildRun child = run_child(argv, in, out_file.string(), err_file.string(),
                                   std::chrono::seconds(request.timeout_seconds));
  if (!child.error.empty()) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << child.error;
    return run;
  }
  run.status = child.status;
  // A timeout does not return: what the child wrote before it was killed is still read below.
  if (child.timed_out) ADD_FAILURE() << argv[0] << " did not end within " << request.timeout_seconds << " s";
  run.out = read_file(out_file);
  // Line ends are made plain for stderr; stdout is kept byte for byte.
  run.err = as_text(read_file(err_file));

  if (request.trace) {
    const std::string text = read_file(trace_file);
    std::size_t pos = 0;
    for (std::size_t line = 1; pos < text.size(); ++line) {
      std::size_t nl = text.find('\n', pos);
      // A last line without a newline runs to the end of the text; pos then becomes size + 1 and
      // ends the loop.
      if (nl == std::string::npos) nl = text.size();
      try {
        run.frames.push_back(Json::parse(std::string_view(text).substr(pos, nl - pos)));
      } catch (const std::runtime_error& e) {
        ADD_FAILURE() << "trace line " << line << ": " << e.what();
        // Frames before the bad line are kept.
        break;
      }
      pos = nl + 1;
    }
  }
  return run;
}

Run run_headless(std::vector<std::string> args, std::string keys) {
  RunSpec request;
  request.args = std::move(args);
  request.keys = std::move(keys);
  return run_headless(request);
}

}  // namespace kalvex::test
