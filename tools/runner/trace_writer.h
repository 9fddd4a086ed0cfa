// A trace being written: one line per frame end, buffered, to a stream that
// both programs open their own way (the runner's appears whole at the end,
// the window's grows as the game goes).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kalvex::runner {

class TraceWriter {
 public:
  // The buffer is written out once it holds this much.
  static constexpr std::size_t kBufferBytes = 1 << 16;

  // `f` (not closed here; null: no trace) gets the lines; `name` names it in
  // messages ("'trace.jsonl'", "standard output"). The stream is made
  // unbuffered: the lines are buffered here, whole, so that the file only
  // ever holds whole lines and a failed write can be undone.
  TraceWriter(std::FILE* f, std::string name, bool stars);

  bool enabled() const { return file_ != nullptr; }
  // Adds the line of a frame end with the game's state as it stands.
  // Returns false (see error()) when writing the buffer out failed.
  bool add(std::uint64_t frame, std::uint64_t tick);
  // Writes out what is buffered and flushes the stream.
  bool flush();
  // The bytes of the lines added so far.
  std::uint64_t bytes() const { return bytes_written_ + buffer_.size(); }
  // Keeps only the first `lines` lines, the first `bytes` bytes, so that
  // the next line follows them: cuts the file when they were written out
  // already. Returns false (the lines stay) when the file cannot be cut (a
  // pipe).
  bool cut(std::uint64_t bytes, std::uint64_t lines);
  // Whether writing failed: a partial trace is not worth keeping.
  bool failed() const { return failed_; }
  // "--trace: cannot write NAME: why", and with cut_back_on_failure() what
  // the file keeps.
  const std::string& error() const { return error_; }

  // After a failed write, cut the file (when it is a regular one) back to its
  // last whole line, and say so in error(): for a trace that is kept.
  void cut_back_on_failure() { cut_back_ = true; }
  // The lines and bytes written out so far, all whole.
  std::uint64_t lines_written() const { return lines_written_; }
  std::uint64_t bytes_written() const { return bytes_written_; }
  // The descriptor written to, -1 for none.
  int fd() const { return fd_; }

  // For a program that must end at once (from a signal handler or a lost
  // display): writes out what is buffered with async-signal-safe calls only,
  // never blocking on a pipe. Returns false when the trace could not be
  // completed (a write was under way, the pipe is full, the disk is full).
  bool write_out_now() noexcept;

 private:
  bool write_buffer();
  bool fail(int err);

  std::FILE* file_;
  int fd_ = -1;
  std::string name_;
  bool stars_;
  bool cut_back_ = false;
  std::string buffer_;
  std::uint64_t lines_buffered_ = 0;
  std::uint64_t lines_written_ = 0;
  std::uint64_t bytes_written_ = 0;
  std::atomic<bool> writing_{false};  // lock-free: read from a signal handler
  bool failed_ = false;
  std::string error_;
};

}  // namespace kalvex::runner
