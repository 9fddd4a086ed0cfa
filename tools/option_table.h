// A program's command line as a table of options: each row names an option,
// its value, its help and how it is stored. The arguments are split by the
// CLI11 library; every error is one line that names the option.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvex::cli {

// The version of the programs, from the CMake project.
const char* version();

// Parses a whole number of decimal digits only (no sign, no spaces) that is
// at most `max`. Returns false when the text is not one or is too large.
bool parse_whole(std::string_view text, std::uint64_t max, std::uint64_t& out);

// Stores a file name; an empty one is an error ("expected a file name, got ''").
bool file_name(std::string_view value, std::string& out, std::string& why);

// What a command line asks for besides the options themselves.
enum class Request { run, help, version };

// One option of a table, without the program's options type.
struct OptionInfo {
  std::string_view name;   // "--seed"
  std::string_view value;  // its value in the help ("N"); empty for a flag; "TICK FILE": two values
  std::string_view help;
  bool repeatable = false;  // may be given more than once
};

// The number of values an option takes: the words of its `value`.
std::size_t value_count(const OptionInfo& s);

// One option as given, in the order of the arguments.
struct Given {
  std::size_t row = 0;  // index of its OptionInfo
  std::string value;    // empty for a flag; the values of several joined by '\0'
};

// Splits the arguments after the program name by the table. --help (or -h)
// and --version are always known. --help stops the parse where it stands as
// an option: what follows is not looked at. --version is a request only when
// the other arguments are good options: a bad one is its own error. Returns false with a one-line
// message that names the option ("--seed: missing value").
bool collect(std::span<const OptionInfo> specs, const std::vector<std::string_view>& args,
             std::vector<Given>& given, Request& request, std::string& error);

// The help text: `head` (the usage line and a description, ending in a blank
// line), one aligned line for each option and for --help and --version, then
// `tail`.
std::string usage(std::string_view head, std::span<const OptionInfo> specs, std::string_view tail);

// A row of a program's table: an OptionInfo and how its value is stored. `apply`
// gets the value (empty for a flag); it returns false with what is wrong
// ("expected a whole number, got 'x'") when the value is bad.
template <class Options>
struct Row {
  OptionInfo info;
  bool (*apply)(std::string_view value, Options& out, std::string& why);
};

// Two tables of rows as one: a program's own and a shared set.
template <class T, std::size_t N, std::size_t M>
constexpr std::array<T, N + M> join(const std::array<T, N>& a, const std::array<T, M>& b) {
  std::array<T, N + M> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < M; ++i) out[N + i] = b[i];
  return out;
}

// The specs of a table of rows, for usage().
template <class Options>
std::vector<OptionInfo> specs_of(std::span<const Row<Options>> rows) {
  std::vector<OptionInfo> specs;
  specs.reserve(rows.size());
  for (const auto& r : rows) specs.push_back(r.info);
  return specs;
}

// Parses the arguments by a table of rows into `out`, which starts from
// Options{}; on an error `out` is left as it was.
template <class Options>
bool parse_table(std::span<const Row<Options>> rows, const std::vector<std::string_view>& args, Options& out,
                 Request& request, std::string& error) {
  const std::vector<OptionInfo> specs = specs_of(rows);
  std::vector<Given> given;
  if (!collect(specs, args, given, request, error)) return false;
  Options o{};
  if (request != Request::help) {
    for (const Given& g : given) {
      std::string why;
      if (!rows[g.row].apply(g.value, o, why)) {
        error = std::string(rows[g.row].info.name) + ": " + why;
        return false;
      }
    }
  }
  out = o;
  return true;
}

// parse_table for a program's options, whose `help` and `version` members
// tell what the command line asked for.
template <class Options>
bool parse_program(std::span<const Row<Options>> rows, const std::vector<std::string_view>& args,
                   Options& out, std::string& error) {
  Options o{};
  Request request = Request::run;
  if (!parse_table<Options>(rows, args, o, request, error)) return false;
  o.help = request == Request::help;
  o.version = request == Request::version;
  out = o;
  return true;
}

}  // namespace kalvex::cli
