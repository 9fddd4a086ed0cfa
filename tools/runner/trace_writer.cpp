#include "tools/runner/trace_writer.h"

#include <cerrno>
#include <cstring>

#include "tools/runner/trace_line.h"

namespace kalvex::runner {

TraceWriter::TraceWriter(std::FILE* f, std::string name, bool stars)
    : file_(f), name_(std::move(name)), stars_(stars) {
  if (file_) buffer_.reserve(kBufferBytes + 8192);
}

bool TraceWriter::fail(int err) {
  error_ = "--trace: cannot write " + name_ + ": " + std::strerror(err);
  failed_ = true;
  return false;
}

bool TraceWriter::write_buffer() {
  if (failed_) return false;
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    return fail(errno);
  }
  buffer_.clear();
  return true;
}

bool TraceWriter::add(std::uint64_t frame, std::uint64_t tick) {
  if (!file_ || failed_) return !failed_;
  append_trace_line(buffer_, frame, tick, stars_);
  buffer_ += '\n';
  return buffer_.size() < kBufferBytes || write_buffer();
}

bool TraceWriter::flush() {
  if (!file_) return true;
  if (!write_buffer()) return false;
  if (std::fflush(file_) != 0 || std::ferror(file_)) return fail(errno ? errno : EIO);
  return true;
}

}  // namespace kalvex::runner
