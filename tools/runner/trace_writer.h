// A trace being written: one line per frame end, buffered, to a stream that
// both programs open their own way (the runner's appears whole at the end,
// the window's grows as the game goes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kalvex::runner {

class TraceWriter {
 public:
  // The buffer is written out once it holds this much.
  static constexpr std::size_t kBufferBytes = 1 << 16;

  // `f` (not closed here; null: no trace) gets the lines; `name` names it in
  // messages ("'trace.jsonl'", "standard output").
  TraceWriter(std::FILE* f, std::string name, bool stars);

  bool enabled() const { return file_ != nullptr; }
  // Adds the line of a frame end with the game's state as it stands.
  // Returns false (see error()) when writing the buffer out failed.
  bool add(std::uint64_t frame, std::uint64_t tick);
  // Writes out what is buffered and flushes the stream.
  bool flush();
  // Whether writing failed: a partial trace is not worth keeping.
  bool failed() const { return failed_; }
  // "--trace: cannot write NAME: why".
  const std::string& error() const { return error_; }

 private:
  bool write_buffer();
  bool fail(int err);

  std::FILE* file_;
  std::string name_;
  bool stars_;
  std::string buffer_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace kalvex::runner
