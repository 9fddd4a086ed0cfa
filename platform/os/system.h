// Named operations of the operating system: files, the console, standard
// streams and the local time. Everything above platform/os/ that needs the
// system asks it through these; each system has one implementation of them,
// in platform/os/posix/ or platform/os/windows/, chosen by the build.
//
// Paths are UTF-8 strings. Calls that fail return an errno value (0 for
// success) or a null/negative result with errno set, so that callers word
// their messages alike on every system.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

// Checks the arguments of a procedure that takes a printf format (the
// format's index, then that of its first argument). MinGW's printf is GNU's.
#if defined(__MINGW32__)
#define KALVEX_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define KALVEX_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

namespace kalvex::plat::os {

// --- paths -----------------------------------------------------------------

// What a path names. With `follow_links` false a symbolic link is `link`;
// with it true, what the link points to.
enum class PathKind { missing, regular, link, other };
PathKind path_kind(const std::string& path, bool follow_links);

// Where a symbolic link finally points (a dangling one too), or `path`
// itself when it is not a link.
std::string resolve_links(const std::string& path);

// The position of the last folder separator in `path`, or npos.
std::size_t last_separator(std::string_view path);

// Whether the system's paths separate folders by a backslash (Windows).
bool backslash_separates();

// `name` in the folder `dir`, joined by the system's own separator, so that
// a path made by the program reads as the system writes paths.
std::string in_folder(const std::string& dir, std::string_view name);

// The name of the device that swallows what is written to it.
const char* null_device();

// --- whole files -------------------------------------------------------------

// Creates a new file whose name is `name` with its last six characters (all
// 'X') replaced to make it unique, opened for binary writing and not
// inherited by child processes; `name` then holds the name made. Null with
// errno when no file could be made.
std::FILE* create_unique_file(std::string& name);

// Gives a file from create_unique_file the permissions a file newly created
// by the program gets (that file is private to the user until then). 0 or
// an errno value.
int give_created_mode(std::FILE* f);

// Puts the file `from` in the place of `to`, replacing what `to` was in one
// step, so that a reader sees the old file or the new one, never neither.
// 0 or an errno value.
int replace_file(const std::string& from, const std::string& to);

// Removes a file. 0 or an errno value.
int remove_file(const std::string& path);

// --- files written as they go ----------------------------------------------

enum class OpenMode {
  create_new,  // a new file; an existing name fails with EEXIST
  truncate,    // an existing file (a pipe, a device) emptied and written
};
// Opens `path` for writing bytes as they are (no newline translation), not
// inherited by child processes. A descriptor, or -1 with errno.
int open_for_writing(const std::string& path, OpenMode mode);
// Writes up to `n` bytes: how many were written, or -1 with errno (EINTR
// when a signal cut it short).
long write_some(int fd, const void* data, std::size_t n);
// Writes all `n` bytes, going on after a signal cuts a write short, so that
// a file of lines never loses half of one that way. 0, or the errno value of
// the write that failed (EIO when one wrote nothing). Async-signal-safe.
int write_all(int fd, const void* data, std::size_t n);
// Makes what was written durable on the disk. 0 or an errno value; EINVAL
// and EROFS mean the file cannot be synced (a pipe, a device), not a fault.
int sync_file(int fd);
// Closes a descriptor. 0 or an errno value.
int close_file(int fd);
// Cuts the file of a descriptor to `length` bytes and writes on from
// there (a recording whose game went back in time). 0 or an errno value;
// a pipe or a device cannot be cut.
int cut_and_seek(int fd, std::uint64_t length);

// --- keeping files true --------------------------------------------------------

// Cuts the open file `fd` back to its first `size` bytes: a file that could
// not be written to the end keeps only its whole lines. 0 or an errno value.
// Async-signal-safe.
int cut_file(int fd, std::uint64_t size);

// Gives the complete file `temp` the name `name` in one step that never
// replaces a file: when `name` exists, EEXIST and nothing changes. On
// success `temp` is gone. 0 or an errno value.
int publish_new_file(const std::string& temp, const std::string& name);

// The identity of a file (its device and inode), to tell whether two names,
// or a name and an open file, are one file whatever links lead to it.
struct FileId {
  std::uint64_t device = 0, inode = 0;
  bool valid = false;  // false: no such file
  bool regular = false;
  bool pipe = false;
  std::uint64_t size = 0;
};
FileId file_id(const std::string& path);
FileId file_id(int fd);  // async-signal-safe
inline bool same_file(const FileId& a, const FileId& b) {
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode;
}
inline bool same_file(const std::string& a, const std::string& b) {
  return same_file(file_id(a), file_id(b));
}

// Whether the folder `dir` ("" for the current one) can hold a file name of
// `length` bytes.
bool name_fits(const std::string& dir, std::size_t length);

// Has writes to the pipe `fd` fail with EAGAIN rather than wait for a
// reader, for a program that must end now. Async-signal-safe.
void stop_waiting_on_pipe(int fd);

// --- helper processes -------------------------------------------------------

// Starts a helper: a copy of the program as it stands now, at a lower
// priority and deaf to Ctrl+C and hang-ups, that runs serve(in, out) and
// ends when it returns. `to_helper` is written to reach `in`, `from_helper`
// reads what it writes to `out`; neither blocks (-1 with EAGAIN when the
// pipe is full or empty). Call it before any thread starts: the copy has only the
// calling thread. Returns the helper's process id, or -1 with errno.
long start_helper(int (*serve)(int in, int out), int& to_helper, int& from_helper);

// Runs job(arg) in a copy of this process and waits for it: the copy's state
// is this one's, and nothing it changes comes back. Returns job's result
// (0..255), or -1 when there was no copy or it did not end by itself.
int run_in_copy(int (*job)(void*), void* arg);

// Reads up to n bytes. The count, 0 at the end, or -1 with errno.
long read_some(int fd, void* data, std::size_t n);

// --- the program -------------------------------------------------------------

// The program's name as messages start with it ("kalvex").
const char* program_name();

// Where a program without a console of its own (the Windows GUI program) was
// started from a console, its standard streams that are not redirected go to
// that console from now on. Nothing elsewhere.
void attach_console();

// --- standard streams and the console ----------------------------------------

// Has `f` (standard input or output) carry bytes as they are, so that a
// trace or a key script read or written through it is the same file on
// every system.
void set_binary(std::FILE* f);

// Whether `f` is an interactive terminal: progress lines go only there.
bool is_terminal(std::FILE* f);

// Sends standard error to the null device until restore_stderr() is given
// what this returned, so that the chatter of libraries never reaches the
// user. Returns -1 when standard error could not be redirected.
int mute_stderr();
void restore_stderr(int saved);

// Waits for one key at the console, without echo. Returns at once when
// standard input is not an interactive console of this process (a pipe, a
// file, a background job), so a script never hangs here. The console's
// settings are put back on every way out, an end signal included, which
// then ends the program with status 1.
void wait_console_key();

// --- time --------------------------------------------------------------------

// `t` in the local time zone.
std::tm local_time(std::time_t t);

// Sleeps until `deadline` of the steady clock; an end signal may end the
// sleep sooner (the caller looks at why it woke).
void sleep_until(std::chrono::steady_clock::time_point deadline);

// Asks the system to wake the program's sleeps as close to their deadline
// as it can, until end_precise_timers() is given what this returned.
long begin_precise_timers();
void end_precise_timers(long saved);

// --- the user's folders ------------------------------------------------------

// The folder of screenshots when none is given: a KALVEX folder in the
// user's pictures folder. Empty when there is none to be found.
std::string default_screenshot_dir();

// The folder of the program's settings file (on POSIX systems
// ${XDG_CONFIG_HOME:-~/.config}/kalvex), and the folder of what it
// remembers between runs, the window's place (${XDG_STATE_HOME:-
// ~/.local/state}/kalvex; on Windows the KALVEX folders of the roaming and
// the local application data). Empty when there is none to be found.
std::string config_dir();
std::string state_dir();

// The folder of the game's save states: "kalvex/saves" in the user's data
// folder (XDG_DATA_HOME, else ~/.local/share; on Windows KALVEX\saves in
// the roaming application data). Empty when there is none.
std::string saves_dir();

}  // namespace kalvex::plat::os
