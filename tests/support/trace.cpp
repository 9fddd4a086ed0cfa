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

// Every value of a text, children of one array or object side by side; the
// characters of all strings and keys in one buffer.
struct Json::Doc {
  struct Node {
    Kind kind = Kind::Null;
    bool integer = false;    // a number written without fraction or exponent
    bool flag = false;       // a boolean's value
    std::uint32_t first = 0; // a string's offset in chars; a container's first child
    std::uint32_t count = 0; // a string's length; a container's children
    std::uint32_t key = 0;   // as a member of an object: its key in chars
    std::uint32_t key_len = 0;
    double num = 0;
    std::int64_t integer_value = 0;
  };
  std::vector<Node> nodes;
  std::string chars;
};

namespace {

using Node = Json::Doc::Node;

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

const Node& expect_kind(const Json::Doc& doc, std::uint32_t i, Json::Kind k) {
  const Node& n = doc.nodes[i];
  if (n.kind != k) throw std::logic_error(std::string("JSON value is ") + kind_name(n.kind) + ", not " + kind_name(k));
  return n;
}

std::string_view key_of(const Json::Doc& doc, const Node& n) {
  return std::string_view(doc.chars).substr(n.key, n.key_len);
}

std::shared_ptr<const Json::Doc> null_doc() {
  static const auto doc = [] {
    auto d = std::make_shared<Json::Doc>();
    d->nodes.emplace_back();
    return std::shared_ptr<const Json::Doc>(std::move(d));
  }();
  return doc;
}

}  // namespace

Json::Json() : doc_(null_doc()) {}

Json::Kind Json::kind() const { return doc_->nodes[node_].kind; }

std::int64_t Json::i() const {
  const Node& n = expect_kind(*doc_, node_, Kind::Number);
  if (!n.integer) throw std::logic_error("JSON number " + std::to_string(n.num) + " is not an integer");
  return n.integer_value;
}

float Json::f() const { return static_cast<float>(d()); }

double Json::d() const { return expect_kind(*doc_, node_, Kind::Number).num; }

bool Json::b() const { return expect_kind(*doc_, node_, Kind::Bool).flag; }

std::string Json::s() const {
  const Node& n = expect_kind(*doc_, node_, Kind::String);
  return doc_->chars.substr(n.first, n.count);
}

Json Json::at(std::size_t index) const {
  const Node& n = expect_kind(*doc_, node_, Kind::Array);
  if (index >= n.count) {
    throw std::logic_error("JSON index " + std::to_string(index) + " past the end of " + std::to_string(n.count) +
                           " elements");
  }
  return Json(doc_, n.first + static_cast<std::uint32_t>(index));
}

Json Json::operator[](std::string_view key) const {
  const Node& n = expect_kind(*doc_, node_, Kind::Object);
  for (std::uint32_t c = n.first; c < n.first + n.count; ++c) {
    if (key_of(*doc_, doc_->nodes[c]) == key) return Json(doc_, c);
  }
  throw std::logic_error("JSON object has no key '" + std::string(key) + "'");
}

bool Json::has(std::string_view key) const {
  const Node& n = expect_kind(*doc_, node_, Kind::Object);
  for (std::uint32_t c = n.first; c < n.first + n.count; ++c) {
    if (key_of(*doc_, doc_->nodes[c]) == key) return true;
  }
  return false;
}

std::size_t Json::size() const {
  const Node& n = doc_->nodes[node_];
  if (n.kind != Kind::Array) expect_kind(*doc_, node_, Kind::Object);
  return n.count;
}

std::vector<std::string> Json::keys() const {
  const Node& n = expect_kind(*doc_, node_, Kind::Object);
  std::vector<std::string> k;
  for (std::uint32_t c = n.first; c < n.first + n.count; ++c) k.emplace_back(key_of(*doc_, doc_->nodes[c]));
  return k;
}

// ---- reader ----------------------------------------------------------------

namespace {

class Reader {
 public:
  Reader(std::string_view text, Json::Doc& doc) : t_(text), doc_(doc) {}

  // Parses the whole text; returns the index of the top value.
  std::uint32_t document() {
    const Node top = value(0);
    blanks();
    if (p_ != t_.size()) fail("text after the value");
    doc_.nodes.push_back(top);
    return static_cast<std::uint32_t>(doc_.nodes.size() - 1);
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

  // The children parsed since `base` move to the document side by side.
  void close(Node& n, std::size_t base) {
    n.first = static_cast<std::uint32_t>(doc_.nodes.size());
    n.count = static_cast<std::uint32_t>(pending_.size() - base);
    doc_.nodes.insert(doc_.nodes.end(), pending_.begin() + static_cast<std::ptrdiff_t>(base), pending_.end());
    pending_.resize(base);
  }

  Node value(int depth) {
    if (depth > kMaxDepth) fail("nested too deeply");
    blanks();
    if (p_ >= t_.size()) fail("unexpected end");
    Node v;
    const char ch = t_[p_];
    if (ch == '{') {
      ++p_;
      v.kind = Json::Kind::Object;
      const std::size_t base = pending_.size();
      if (!eat('}')) {
        do {
          blanks();
          if (p_ >= t_.size() || t_[p_] != '"') fail("expected a key");
          std::uint32_t key = 0, key_len = 0;
          string(key, key_len);
          expect(':');
          Node member = value(depth + 1);
          member.key = key;
          member.key_len = key_len;
          pending_.push_back(member);
        } while (eat(','));
        expect('}');
      }
      close(v, base);
    } else if (ch == '[') {
      ++p_;
      v.kind = Json::Kind::Array;
      const std::size_t base = pending_.size();
      if (!eat(']')) {
        do {
          pending_.push_back(value(depth + 1));
        } while (eat(','));
        expect(']');
      }
      close(v, base);
    } else if (ch == '"') {
      v.kind = Json::Kind::String;
      string(v.first, v.count);
    } else if (word("null")) {
    } else if (word("true")) {
      v.kind = Json::Kind::Bool;
      v.flag = true;
    } else if (word("false")) {
      v.kind = Json::Kind::Bool;
    } else {
      number(v);
    }
    return v;
  }

  void number(Node& v) {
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
    v.kind = Json::Kind::Number;
    if (std::from_chars(first, last, v.num).ec != std::errc()) fail("number out of range");
    if (integer && std::from_chars(first, last, v.integer_value).ec == std::errc()) v.integer = true;
  }

  void put_utf8(std::uint32_t cp) {
    std::string& out = doc_.chars;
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

  // Decodes a string into the document's characters.
  void string(std::uint32_t& offset, std::uint32_t& length) {
    std::string& out = doc_.chars;
    const std::size_t start = out.size();
    ++p_;  // the opening quote
    while (true) {
      if (p_ >= t_.size()) fail("unterminated string");
      const char ch = t_[p_++];
      if (ch == '"') break;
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
          put_utf8(cp);
          break;
        }
        default: fail(std::string("bad escape '\\") + e + "'");
      }
    }
    offset = static_cast<std::uint32_t>(start);
    length = static_cast<std::uint32_t>(out.size() - start);
  }

  std::string_view t_;
  std::size_t p_ = 0;
  Json::Doc& doc_;
  std::vector<Node> pending_;  // children of the containers being read
};

}  // namespace

Json Json::parse(std::string_view text) {
  auto doc = std::make_shared<Doc>();
  doc->nodes.reserve(text.size() / 6 + 1);
  const std::uint32_t top = Reader(text, *doc).document();
  return Json(std::move(doc), top);
}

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

Run run_headless(const RunSpec& request) {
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
  std::string in = "/dev/null";
  if (!request.stdin_text.empty()) {
    in = (run.dir / "stdin").string();
    if (!write_file(in, request.stdin_text)) ADD_FAILURE() << "cannot write " << in;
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
  run.status = wait_for(pid, request.timeout_seconds, timed_out);
  if (timed_out) ADD_FAILURE() << argv[0] << " did not end within " << request.timeout_seconds << " s";
  run.out = read_file(out_file);
  run.err = read_file(err_file);

  if (request.trace) {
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
  RunSpec request;
  request.args = std::move(args);
  request.keys = std::move(keys);
  return run_headless(request);
}

}  // namespace kalvex::test
