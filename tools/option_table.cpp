#include "tools/option_table.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "platform/os/text_util.h"

namespace kalvex::cli {

const char* version() { return KALVEX_VERSION; }

bool file_name(std::string_view value, std::string& out, std::string& why) {
  if (value.empty()) {
    why = "expected a file name, got ''";
    return false;
  }
  out = value;
  return true;
}

bool parse_whole(std::string_view text, std::uint64_t max, std::uint64_t& out) {
  if (text.empty()) return false;
  std::uint64_t v = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    const auto d = static_cast<std::uint64_t>(ch - '0');
    if (v > (max - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

namespace {

// An argument echoed in a message: as it is when it is short plain text,
// else quoted and escaped, so that no argument can garble the terminal.
std::string echo(std::string_view arg) {
  const bool plain = arg.size() <= plat::kQuotedMax && std::all_of(arg.begin(), arg.end(), [](char c) {
                       return c > ' ' && c < 0x7f && c != '\'' && c != '\\';
                     });
  return plain ? std::string(arg) : plat::in_quotes(arg);
}

// The option name of an argument: "--seed" of "--seed=3".
std::string_view name_of(std::string_view arg) {
  if (arg.substr(0, 2) != "--") return arg;
  return arg.substr(0, arg.find('='));
}

const OptionInfo* find(std::span<const OptionInfo> specs, std::string_view name) {
  for (const OptionInfo& s : specs) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace

std::size_t value_count(const OptionInfo& s) {
  if (s.value.empty()) return 0;
  return 1 + static_cast<std::size_t>(std::count(s.value.begin(), s.value.end(), ' '));
}

bool collect(std::span<const OptionInfo> specs, const std::vector<std::string_view>& args,
             std::vector<Given>& given, Request& request, std::string& error) {
  request = Request::run;
  given.clear();

  // Where --help stands as an option the parse ends, and an option that
  // takes a value must have one. A value is the next argument whatever it
  // looks like, so "--keys -h" names a file "-h". --version is taken after
  // the other options are checked: with a bad one, that one's error counts.
  std::size_t end = args.size();
  bool version = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--help" || a == "-h") {
      request = Request::help;
      end = i;
      break;
    }
    if (a == "--version") {
      version = true;
      continue;
    }
    const OptionInfo* s = find(specs, name_of(a));
    if (s == nullptr) continue;
    const bool inline_value = a.size() > s->name.size();
    if (value_count(*s) > 1) {
      if (inline_value) {
        error = std::string(s->name) + ": takes " + std::string(s->value) + " as separate arguments";
        return false;
      }
      if (i + value_count(*s) >= args.size()) {
        error = std::string(s->name) + ": missing value (" + std::string(s->value) + ")";
        return false;
      }
      for (std::size_t j = 1; j <= value_count(*s); ++j) {
        if (args[i + j].rfind("--", 0) == 0) {
          error = std::string(s->name) + ": missing value";
          return false;
        }
      }
      i += value_count(*s);
      continue;
    }
    if (s->value.empty() && inline_value) {
      error = std::string(s->name) + ": takes no value";
      return false;
    }
    if (!s->value.empty() && a.size() == s->name.size() + 1) {
      error = std::string(s->name) + ": missing value";  // "--seed="
      return false;
    }
    if (!s->value.empty() && !inline_value) {
      if (i + 1 >= args.size()) {
        error = std::string(s->name) + ": missing value";
        return false;
      }
      ++i;
    }
  }
  if (request != Request::run) return true;

  CLI::App app;
  app.set_help_flag();
  app.allow_extras();
  std::vector<CLI::Option*> opts;
  for (const OptionInfo& s : specs) {
    const std::string name(s.name);
    CLI::Option* op = s.value.empty() ? app.add_flag(name) : app.add_option(name);
    if (value_count(s) > 1) op->expected(static_cast<int>(value_count(s)));
    // Every occurrence is kept and counted below.
    op->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    opts.push_back(op);
  }
  // CLI11 takes the arguments last first.
  std::vector<std::string> rev;
  rev.reserve(end);
  for (std::size_t i = end; i-- > 0;) {
    if (args[i] != "--version") rev.emplace_back(args[i]);
  }
  try {
    app.parse(rev);
  } catch (const CLI::ParseError& e) {
    // The checks above leave CLI11 nothing to refuse; keep its word to one line.
    error = e.what();
    std::replace(error.begin(), error.end(), '\n', ' ');
    return false;
  }

  std::vector<std::size_t> taken(specs.size(), 0);
  for (const CLI::Option* op : app.parse_order()) {
    const auto row = static_cast<std::size_t>(std::find(opts.begin(), opts.end(), op) - opts.begin());
    const OptionInfo& s = specs[row];
    const std::size_t n = value_count(s);
    // An option of several values is in the parse order once for each.
    const std::size_t seen = taken[row]++;
    if (n > 1 && seen % n != 0) continue;
    const std::size_t k = n > 1 ? seen / n : seen;
    if (k == 1 && !s.repeatable) {
      error = std::string(s.name) + ": given more than once";
      return false;
    }
    // The values of an option of several are joined by NUL characters,
    // which no argument holds.
    // CLI11 takes a value that looks like a short option ("-r") for one, so
    // an option of several values may have fewer than it asks for.
    if (op->results().size() < (k + 1) * n) {
      error = std::string(s.name) + ": missing value";
      return false;
    }
    std::string value;
    for (std::size_t j = 0; j < n; ++j) {
      const std::string& v = op->results()[k * n + j];
      // A value never starts with "--": "--keys --frames 5" lacks the file.
      if (v.rfind("--", 0) == 0) {
        error = std::string(s.name) + ": missing value";
        return false;
      }
      if (j > 0) value += '\0';
      value += v;
    }
    given.push_back({row, std::move(value)});
  }

  // "--" ends the options; the programs take no other arguments.
  std::vector<std::string> extra = app.remaining();
  extra.erase(std::remove(extra.begin(), extra.end(), "--"), extra.end());
  if (!extra.empty()) {
    const std::string& a = extra.front();
    if (a.size() > 1 && a[0] == '-') {
      error = echo(a) + ": unknown option";
    } else {
      error = plat::in_quotes(a) + ": unexpected argument (options start with --)";
    }
    return false;
  }
  if (version) request = Request::version;
  return true;
}

std::string usage(std::string_view head, std::span<const OptionInfo> specs, std::string_view tail) {
  struct Line {
    std::string left;
    std::string_view help;
  };
  std::vector<Line> lines;
  for (const OptionInfo& s : specs) {
    std::string left(s.name);
    if (!s.value.empty()) {
      left += ' ';
      left += s.value;
    }
    lines.push_back({std::move(left), s.help});
  }
  lines.push_back({"-h, --help", "show this text"});
  lines.push_back({"--version", "show the version"});
  std::size_t width = 0;
  for (const Line& l : lines) width = std::max(width, l.left.size());

  std::string text(head);
  for (const Line& l : lines) {
    text += "  ";
    text += l.left;
    text.append(width + 2 - l.left.size(), ' ');
    text += l.help;
    text += '\n';
  }
  text += tail;
  return text;
}

}  // namespace kalvex::cli
