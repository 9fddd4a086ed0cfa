/*
 * Turns the text of video options into VideoOptions fields and then checks the options against
 * each other. Each parser stores its result only after the whole value has passed, so a rejected
 * value leaves the target unchanged and puts the reason in `why`. check_video_options() needs the
 * final state of all fields, so it belongs after the last option is parsed.
 */
#include "tools/runner/video_options.h"

#include "platform/os/text_util.h"
#include "platform/video/video_writer.h"

namespace kalvex::runner {

using plat::in_quotes;

bool parse_video_scale(std::string_view v, VideoOptions& o, std::string& why) {
  std::uint64_t n = 0;
  if (!cli::parse_whole(v, 8, n) || n == 0) {
    why = "expected a whole number 1..8, got " + in_quotes(v);
    return false;
  }
  o.scale = static_cast<int>(n);
  return true;
}

// Zero is refused as a typed value because VideoOptions uses it for the encoder's own choice.
bool parse_video_threads(std::string_view v, VideoOptions& o, std::string& why) {
  std::uint64_t n = 0;
  if (!cli::parse_whole(v, 64, n) || n == 0) {
    why = "expected a whole number 1..64, got " + in_quotes(v);
    return false;
  }
  o.threads = static_cast<int>(n);
  return true;
}

bool parse_video_range(std::string_view v, VideoOptions& o, std::string& why) {
  const std::size_t dash = v.find('-');
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  // The missing dash must be tested first: npos + 1 wraps to 0, so the second substr would take
  // the whole text. "10-20" gives 10 and 20, and "5-5" selects a single frame.
  if (dash == std::string_view::npos || !cli::parse_whole(v.substr(0, dash), UINT64_MAX, a) || a == 0 ||
      !cli::parse_whole(v.substr(dash + 1), UINT64_MAX, b) || b < a) {
    why = "expected frames A-B (1 <= A <= B), got " + in_quotes(v);
    return false;
  }
  o.first = a;
  o.last = b;
  return true;
}

bool parse_seconds(std::string_view v, std::optional<std::int64_t>& ms, std::string& why) {
  // Whole seconds up to a day: a picture or a clip of no time is no video.
  std::uint64_t s = 0;
  if (!cli::parse_whole(v, 86400, s) || s == 0) {
    why = "expected whole seconds 1..86400, got " + in_quotes(v);
    return false;
  }
  // Stored in milliseconds: "90" becomes 90000.
  ms = static_cast<std::int64_t>(s) * 1000;
  return true;
}

bool check_video_options(const VideoOptions& o, std::string& error) {
  // Default values to compare with, so that a changed default in VideoOptions needs no edit here.
  const VideoOptions plain;
  if (o.path.empty()) {
    // The first match in this order is the one reported, even when several options were given.
    const char* lone = o.scale != plain.scale                           ? "--video-scale"
                       : o.first != plain.first || o.last != plain.last ? "--video-range"
                       : o.last_ms                                      ? "--video-last"
                       : o.max_still_ms                                 ? "--video-max-still"
                       : o.four_by_three                                ? "--video-aspect"
                       : o.lossless                                     ? "--video-lossless"
                       : o.threads != plain.threads                     ? "--video-threads"
                                                                        : nullptr;
    if (lone) {
      error = std::string(lone) + ": only with --video";
      return false;
    }
    return true;
  }
  if (!plat::video_format_of(o.path)) {
    error = "--video: cannot tell the format of " + in_quotes(o.path) + ": name it .mp4, .webm, .mkv or .gif";
    return false;
  }
  return true;
}

}  // namespace kalvex::runner
