/*
 * Collects trace lines in memory and writes them to a descriptor in blocks of whole lines. add()
 * appends a line and calls write_buffer() once the buffer is full; flush() does so at once. The
 * written counters move only after a complete write, so they mark a line end that fail(), cut()
 * and write_out_now() can cut back to. A failure is sticky: after fail(), add() and write_buffer()
 * refuse further work.
 */
#include "tools/runner/trace_writer.h"

#include <cerrno>
#include <cstring>

#include "platform/os/system.h"
#include "tools/runner/trace_line.h"

namespace kalvex::runner {

TraceWriter::TraceWriter(std::FILE* f, std::string name, bool stars)
    : file_(f), name_(std::move(name)), stars_(stars) {
  if (!file_) return;
  std::setvbuf(file_, nullptr, _IONBF, 0);
  fd_ = ::fileno(file_);
  // Room beyond the threshold, since the line that crosses it is appended before the buffer is
  // written out.
  buffer_.reserve(kBufferBytes + 8192);
}

// Returns false in every case, so that callers can return its result directly.
bool TraceWriter::fail(int err) {
  error_ = "--trace: cannot write " + name_ + ": " + std::strerror(err);
  failed_ = true;
  if (cut_back_) {
    if (fd_ >= 0 && plat::os::file_id(fd_).regular && plat::os::cut_file(fd_, bytes_written_) == 0) {
      error_ += bytes_written_ == 0 ? "; nothing of it was written"
                                    : "; the trace is incomplete, cut back to its first " +
                                          std::to_string(lines_written_) + " lines";
    } else {
      error_ += "; the trace is incomplete";
    }
  }
  return false;
}

bool TraceWriter::write_buffer() {
  if (failed_) return false;
  if (!buffer_.empty()) {
    // Straight to the file (the stream is unbuffered). A signal that ends
    // the program does not cut a line short here: the write goes on, and a
    // write that never ends (a pipe nobody reads) is the watchdog's.
    writing_ = true;
    const int err = plat::os::write_all(fd_, buffer_.data(), buffer_.size());
    if (err != 0) {
      writing_ = false;
      return fail(err);
    }
    writing_ = false;
    bytes_written_ += buffer_.size();
    lines_written_ += lines_buffered_;
  }
  buffer_.clear();
  lines_buffered_ = 0;
  return true;
}

bool TraceWriter::add(std::uint64_t frame, std::uint64_t tick) {
  if (!file_ || failed_) return !failed_;
  append_trace_line(buffer_, frame, tick, stars_);
  buffer_ += '\n';
  ++lines_buffered_;
  return buffer_.size() < kBufferBytes || write_buffer();
}

// With 70000 bytes written and 500 buffered, a cut to 70200 just shortens the buffer to 200 bytes;
// a cut to 60000 has to shorten the file and drops the whole buffer.
bool TraceWriter::cut(std::uint64_t bytes, std::uint64_t lines) {
  if (!file_ || failed_ || bytes >= this->bytes()) return true;
  if (bytes >= bytes_written_) {
    buffer_.resize(static_cast<std::size_t>(bytes - bytes_written_));
    lines_buffered_ = lines - lines_written_;
    return true;
  }
  // The file is cut before the buffer and counters change, so a refusal leaves them as they were.
  if (!plat::os::file_id(fd_).regular || plat::os::cut_and_seek(fd_, bytes) != 0) return false;
  buffer_.clear();
  lines_buffered_ = 0;
  bytes_written_ = bytes;
  lines_written_ = lines;
  return true;
}

bool TraceWriter::flush() {
  if (!file_) return true;
  if (!write_buffer()) return false;
  if (std::fflush(file_) != 0 || std::ferror(file_)) return fail(errno ? errno : EIO);
  return true;
}

bool TraceWriter::write_out_now() noexcept {
  if (!file_) return true;
  // While writing_ is set, an unknown part of the buffer is already in the file, and writing it
  // again would duplicate that part.
  if (failed_ || writing_) return false;
  const plat::os::FileId id = plat::os::file_id(fd_);
  const bool regular = id.regular;
  // A pipe nobody reads would hold the program here for ever.
  if (id.pipe) plat::os::stop_waiting_on_pipe(fd_);
  if (plat::os::write_all(fd_, buffer_.data(), buffer_.size()) != 0) {
    if (regular) plat::os::cut_file(fd_, bytes_written_);
    return false;
  }
  return true;
}

}  // namespace kalvex::runner
