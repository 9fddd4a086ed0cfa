#include "tools/runner/video_capture.h"

#include "platform/seam/backend.h"
#include "platform/seam/ticker.h"

namespace kalvex::runner {

namespace {

// Rounds microseconds to the nearest millisecond.
std::int64_t to_ms(std::int64_t us) { return (us + 500) / 1000; }

void pack(const plat::Surface& s, std::vector<std::uint8_t>& runs) {
  runs.clear();
  const std::uint8_t* p = s.px.data();
  const std::uint8_t* end = p + s.px.size();
  while (p < end) {
    const std::uint8_t colour = *p;
    std::size_t n = 1;
    while (p + n < end && n < 255 && p[n] == colour) ++n;
    runs.push_back(static_cast<std::uint8_t>(n));
    runs.push_back(colour);
    p += n;
  }
}

void unpack(const std::vector<std::uint8_t>& runs, plat::Surface& s) {
  std::uint8_t* p = s.px.data();
  for (std::size_t i = 0; i + 1 < runs.size(); i += 2) {
    std::fill_n(p, runs[i], runs[i + 1]);
    p += runs[i];
  }
}

}  // namespace

VideoCapture::VideoCapture(const VideoOptions& options, plat::VideoWriter* writer)
    : options_(options), writer_(writer) {}

void VideoCapture::on_wait(unsigned) {
  const std::int64_t end = clock_->now_us() + pause_us_;
  picture(last_end_us_, end);
  last_end_us_ = end;
}

void VideoCapture::on_tick(std::uint64_t tick) {
  if (tick == frame_end_tick_ || tick == 0) return;
  // An idle tick: the pause has shown its picture for another tick.
  pause_us_ += kIdleTickMs * 1000;
  const std::int64_t end = last_end_us_ + kIdleTickMs * 1000;
  picture(last_end_us_, end);
  last_end_us_ = end;
}

void VideoCapture::picture(std::int64_t start_us, std::int64_t end_us) {
  // The frame this picture is drawn in: the ticker has not counted the wait
  // yet, and an idle tick is inside the frame that paused.
  const std::uint64_t frame = plat::ticker().frame() + 1;
  if (frame < options_.first || frame > options_.last || plat::ticker().tick() < start_tick_ ||
      !error_.empty()) {
    return;
  }
  start_us -= cut_us_;
  end_us -= cut_us_;
  if (options_.max_still_ms && end_us - start_us > *options_.max_still_ms * 1000) {
    cut_us_ += end_us - start_us - *options_.max_still_ms * 1000;
    end_us = start_us + *options_.max_still_ms * 1000;
  }
  if (!options_.last_ms) {
    emit(plat::screen(), start_us, end_us);
    return;
  }
  // Only the last seconds are kept: what ends before them is let go.
  while (!held_.empty() && held_.front().end_us <= end_us - *options_.last_ms * 1000) held_.pop_front();
  Held h{{}, start_us, end_us};
  pack(plat::screen(), h.runs);
  held_.push_back(std::move(h));
}

void VideoCapture::emit(const plat::Surface& s, std::int64_t start_us, std::int64_t end_us) {
  if (!started_) {
    started_ = true;
    origin_us_ = start_us;
  }
  const std::int64_t start_ms = to_ms(start_us - origin_us_);
  const std::int64_t end_ms = to_ms(end_us - origin_us_);
  if (end_ms <= start_ms) return;  // shorter than a millisecond: never seen
  ++pictures_;
  if (writer_ && !writer_->add(s, start_ms, end_ms - start_ms, error_) && error_.empty())
    error_ = "--video failed";
}

bool VideoCapture::flush() {
  if (!held_.empty()) {
    const std::int64_t from = held_.back().end_us - *options_.last_ms * 1000;
    scratch_ = plat::screen();
    for (const Held& h : held_) {
      if (!error_.empty()) break;
      unpack(h.runs, scratch_);
      emit(scratch_, std::max(h.start_us, from), h.end_us);
    }
    held_.clear();
  }
  return error_.empty();
}

}  // namespace kalvex::runner
