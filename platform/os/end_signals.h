// The signals that ask the program to end (SIGINT, SIGTERM, SIGHUP) and a
// watchdog behind them.
//
// A caught signal sets a flag that the program's waits look at, so that it
// normally ends cleanly at its next poll or wait. The watchdog covers the
// case where it never gets there (blocked on a display server that does not
// answer, say): a moment after the signal the process ends anyway, with the
// status it was given. Console settings that wait_console_key() changed are
// put back on that way out too.
#pragma once

namespace kalvex::plat::end_signals {

// Catches the three signals from now on (one the program was started with
// ignored, as by nohup or a background job, stays ignored), without
// SA_RESTART, so that a blocking call returns early with EINTR. After a
// signal, the process ends with _exit(status) if it is still running
// `grace_ms` milliseconds later; with 0, at once from the signal handler.
void install(int status, unsigned grace_ms);
// The status that has the watchdog end the process by the signal itself, as
// its default action would have.
inline constexpr int kBySignal = -1;
// Puts the handlers that were there before back and disarms the watchdog.
void restore();
// The signal that arrived since install(), or 0.
int caught_signal();
// Whether one of the signals arrived since install().
inline bool caught() { return caught_signal() != 0; }
// Ends the process by `sig` with its default action (the parent sees it
// killed by that signal), once the program has tidied up after it.
[[noreturn]] void end_by_signal(int sig);

// What the program must still do when it ends at once, by the watchdog or
// by end_now(): complete its files with async-signal-safe calls only. It
// gets the status the process was to end with and returns the one to end
// with (another, when a file could not be completed). Null for none.
using LastWords = int (*)(int status) noexcept;
void set_last_words(LastWords words);
// Ends the process at once with `status`, after the last words: for a
// program that cannot go back to its normal end (its display is gone).
[[noreturn]] void end_now(int status);

// Ignores SIGPIPE, so that writing to a pipe whose reader has gone fails
// with EPIPE and is reported as any failed write, instead of killing the
// program without a word.
void ignore_broken_pipe();

}  // namespace kalvex::plat::end_signals
