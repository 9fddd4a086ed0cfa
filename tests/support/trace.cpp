#include "tests/support/trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kalvex::test {

// ---- values ----------------------------------------------------------------

namespace {

const char* kind_name(Json::Kind k) {
  switch (k) {
    case Json::Kind::Null: return "null";
    case Json::Kind::Bool: return "a boolean";
    case Json::Kind::Number: return "a number";
    case Json::Kind::String: return "a string";
    case Json::Kind::Array: return "an array";
    case Json::Kind::Object: return "an object";
  }
  return "?";
}

void expect_kind(const Json& v, Json::Kind k) {
  if (v.kind() != k) {
    throw std::logic_error(std::string("JSON value is ") + kind_name(v.kind()) + ", not " + kind_name(k));
  }
}

}  // namespace

std::int64_t Json::i() const {
  expect_kind(*this, Kind::Number);
  if (!integer_) throw std::logic_error("JSON number " + std::to_string(num_) + " is not an integer");
  return int_;
}

float Json::f() const { return static_cast<float>(d()); }

double Json::d() const {
  expect_kind(*this, Kind::Number);
  return num_;
}

bool Json::b() const {
  expect_kind(*this, Kind::Bool);
  return bool_;
}

const std::string& Json::s() const {
  expect_kind(*this, Kind::String);
  return str_;
}

const Json& Json::operator[](std::size_t index) const {
  expect_kind(*this, Kind::Array);
  if (index >= items_.size()) {
    throw std::logic_error("JSON index " + std::to_string(index) + " past the end of " +
                           std::to_string(items_.size()) + " elements");
  }
  return items_[index];
}

const Json& Json::operator[](std::string_view key) const {
  expect_kind(*this, Kind::Object);
  for (const auto& [k, v] : members_) {
    if (k == key) return v;
  }
  throw std::logic_error("JSON object has no key '" + std::string(key) + "'");
}

bool Json::has(std::string_view key) const {
  expect_kind(*this, Kind::Object);
  return std::any_of(members_.begin(), members_.end(), [&](const auto& m) { return m.first == key; });
}

std::size_t Json::size() const {
  if (kind_ == Kind::Array) return items_.size();
  expect_kind(*this, Kind::Object);
  return members_.size();
}

std::vector<std::string> Json::keys() const {
  expect_kind(*this, Kind::Object);
  std::vector<std::string> k;
  for (const auto& m : members_) k.push_back(m.first);
  return k;
}

// ---- reader ----------------------------------------------------------------

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : t_(text) {}

  Json document() {
    Json v = value(0);
    blanks();
    if (p_ != t_.size()) fail("text after the value");
    return v;
  }

 private:
  static constexpr int kMaxDepth = 64;

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON at offset " + std::to_string(p_) + ": " + what);
  }

  void blanks() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
  }

  bool eat(char ch) {
    blanks();
    if (p_ < t_.size() && t_[p_] == ch) {
      ++p_;
      return true;
    }
    return false;
  }

  void expect(char ch) {
    if (!eat(ch)) fail(std::string("expected '") + ch + "'");
  }

  bool word(std::string_view w) {
    if (t_.substr(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }

  Json value(int depth) {
    if (depth > kMaxDepth) fail("nested too deeply");
    blanks();
    if (p_ >= t_.size()) fail("unexpected end");
    Json v;
    const char ch = t_[p_];
    if (ch == '{') {
      ++p_;
      v.kind_ = Json::Kind::Object;
      if (eat('}')) return v;
      do {
        blanks();
        if (p_ >= t_.size() || t_[p_] != '"') fail("expected a key");
        std::string key = string();
        expect(':');
        v.members_.emplace_back(std::move(key), value(depth + 1));
      } while (eat(','));
      expect('}');
    } else if (ch == '[') {
      ++p_;
      v.kind_ = Json::Kind::Array;
      if (eat(']')) return v;
      do {
        v.items_.push_back(value(depth + 1));
      } while (eat(','));
      expect(']');
    } else if (ch == '"') {
      v.kind_ = Json::Kind::String;
      v.str_ = string();
    } else if (word("null")) {
    } else if (word("true")) {
      v.kind_ = Json::Kind::Bool;
      v.bool_ = true;
    } else if (word("false")) {
      v.kind_ = Json::Kind::Bool;
    } else {
      number(v);
    }
    return v;
  }

  void number(Json& v) {
    const std::size_t b = p_;
    auto digits = [&] {
      const std::size_t s = p_;
      while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
      return p_ - s;
    };
    if (p_ < t_.size() && t_[p_] == '-') ++p_;
    const std::size_t int_start = p_;
    const std::size_t n = digits();
    if (n == 0) fail("expected a value");
    if (n > 1 && t_[int_start] == '0') fail("leading zero in a number");
    bool integer = true;
    if (p_ < t_.size() && t_[p_] == '.') {
      ++p_;
      integer = false;
      if (digits() == 0) fail("expected digits after '.'");
    }
    if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
      ++p_;
      integer = false;
      if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
      if (digits() == 0) fail("expected digits in the exponent");
    }
    const char* first = t_.data() + b;
    const char* last = t_.data() + p_;
    v.kind_ = Json::Kind::Number;
    if (std::from_chars(first, last, v.num_).ec != std::errc()) fail("number out of range");
    if (integer && std::from_chars(first, last, v.int_).ec == std::errc()) v.integer_ = true;
  }

  static void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::uint32_t hex4() {
    if (p_ + 4 > t_.size()) fail("short \\u escape");
    std::uint32_t cp = 0;
    const auto r = std::from_chars(t_.data() + p_, t_.data() + p_ + 4, cp, 16);
    if (r.ptr != t_.data() + p_ + 4) fail("bad \\u escape");
    p_ += 4;
    return cp;
  }

  std::string string() {
    ++p_;  // the opening quote
    std::string out;
    while (true) {
      if (p_ >= t_.size()) fail("unterminated string");
      const char ch = t_[p_++];
      if (ch == '"') return out;
      if (static_cast<unsigned char>(ch) < 0x20) fail("control character in a string");
      if (ch != '\\') {
        out += ch;
        continue;
      }
      if (p_ >= t_.size()) fail("unterminated string");
      const char e = t_[p_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && word("\\u")) {
            const std::uint32_t lo = hex4();
            if (lo < 0xDC00 || lo >= 0xE000) fail("bad surrogate pair");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default: fail(std::string("bad escape '\\") + e + "'");
      }
    }
  }

  std::string_view t_;
  std::size_t p_ = 0;
};

Json Json::parse(std::string_view text) { return JsonReader(text).document(); }

// ---- child runs ------------------------------------------------------------

const char* headless_path() { return KALVEX_HEADLESS_PATH; }

namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
  return static_cast<bool>(out.flush());
}

bool has_arg(const std::vector<std::string>& args, std::string_view a) {
  return std::find(args.begin(), args.end(), a) != args.end();
}

// Spawns argv with its standard streams on the given files; returns the pid
// or -1 with errno's message in `error`.
pid_t spawn(const std::vector<std::string>& argv, const std::string& in, const std::string& out,
            const std::string& err, std::string& error) {
  std::vector<char*> cargv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    error = std::strerror(rc);
    return -1;
  }
  return pid;
}

// Waits for the child; -1 when it died by a signal or was killed at the
// deadline.
int wait_for(pid_t pid, int timeout_seconds, bool& timed_out) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::seconds(timeout_seconds);
  auto nap = std::chrono::microseconds(200);
  int st = 0;
  timed_out = false;
  while (true) {
    const pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      timed_out = true;
      return -1;
    }
    std::this_thread::sleep_for(nap);
    nap = std::min(nap * 2, std::chrono::microseconds(20000));
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

Run run_headless(const RunSpec& spec) {
  Run run;
  std::string tmpl = (std::filesystem::temp_directory_path() / "kalvex-run-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    ADD_FAILURE() << "cannot make a folder for the run: " << std::strerror(errno);
    return run;
  }
  run.dir = tmpl;
  run.dir_owner = std::shared_ptr<void>(nullptr, [dir = run.dir](void*) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  });

  std::vector<std::string> argv{headless_path()};
  argv.insert(argv.end(), spec.args.begin(), spec.args.end());
  const auto keys_file = run.dir / "keys.txt";
  const auto trace_file = run.dir / "trace.jsonl";
  if (!spec.keys.empty()) {
    if (!write_file(keys_file, spec.keys)) ADD_FAILURE() << "cannot write " << keys_file;
    argv.insert(argv.end(), {"--keys", keys_file.string()});
  }
  if (spec.trace) argv.insert(argv.end(), {"--trace", trace_file.string()});
  if (has_arg(spec.args, "--shot") && !has_arg(spec.args, "--out")) {
    argv.insert(argv.end(), {"--out", run.dir.string()});
  }
  std::string in = "/dev/null";
  if (!spec.stdin_text.empty()) {
    in = (run.dir / "stdin").string();
    if (!write_file(in, spec.stdin_text)) ADD_FAILURE() << "cannot write " << in;
  }
  const auto out_file = run.dir / "stdout";
  const auto err_file = run.dir / "stderr";

  std::string error;
  const pid_t pid = spawn(argv, in, out_file.string(), err_file.string(), error);
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << error;
    return run;
  }
  bool timed_out = false;
  run.status = wait_for(pid, spec.timeout_seconds, timed_out);
  if (timed_out) ADD_FAILURE() << argv[0] << " did not end within " << spec.timeout_seconds << " s";
  run.out = read_file(out_file);
  run.err = read_file(err_file);

  if (spec.trace) {
    const std::string text = read_file(trace_file);
    std::size_t pos = 0;
    for (std::size_t line = 1; pos < text.size(); ++line) {
      std::size_t nl = text.find('\n', pos);
      if (nl == std::string::npos) nl = text.size();
      try {
        run.frames.push_back(Json::parse(std::string_view(text).substr(pos, nl - pos)));
      } catch (const std::runtime_error& e) {
        ADD_FAILURE() << "trace line " << line << ": " << e.what();
        break;
      }
      pos = nl + 1;
    }
  }
  return run;
}

Run run_headless(std::vector<std::string> args, std::string keys) {
  RunSpec spec;
  spec.args = std::move(args);
  spec.keys = std::move(keys);
  return run_headless(spec);
}

}  // namespace kalvex::test
