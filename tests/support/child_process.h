// Test support: child processes and temporary folders, one implementation
// for each system (child_process_posix.cpp, child_process_windows.cpp).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kalvex::test {

// A new, empty folder of a unique name in `parent`, its name starting with
// `prefix`; empty with the reason in `error` when none could be made.
std::filesystem::path make_temp_folder(const std::filesystem::path& parent, const std::string& prefix,
                                       std::string& error);

// What reads as an empty standard input.
const char* empty_input();

struct ChildRun {
  int status = -1;         // the exit status; -1 when it crashed, died by a signal or timed out
  bool timed_out = false;  // killed at the deadline
  std::string error;       // why it could not be started, else empty
};

// Runs `argv` (argv[0] the program's path) with its standard input read
// from the file `in` and its output and error written to the files `out` and
// `err`, and waits for it, killing it (at once, as a crash would end it)
// after `timeout`.
ChildRun run_child(const std::vector<std::string>& argv, const std::string& in, const std::string& out,
                   const std::string& err, std::chrono::milliseconds timeout);

// What a child wrote to a text stream (its standard error), with the lines
// ending in "\n" as on every system: a Windows program's text streams end
// them in "\r\n".
std::string as_text(std::string written);

}  // namespace kalvex::test
