// The options of a video export, shared by both programs' command lines
// (kalvex-headless --video and kalvex --replay FILE --video), and the
// progress line's switch.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/option_table.h"

namespace kalvex::runner {

struct VideoOptions {
  std::string path;            // --video FILE; empty: no video
  int scale = 2;               // --video-scale N
  bool four_by_three = false;  // --video-aspect: a 640 x 350 screen at 4:3
  bool lossless = false;       // --video-lossless (mp4, webm)
  std::uint64_t first = 1;     // --video-range A-B, in frames
  std::uint64_t last = UINT64_MAX;
  std::optional<std::int64_t> max_still_ms;  // --video-max-still S: longer pictures shortened to S
  std::optional<std::int64_t> last_ms;       // --video-last S: only the last S seconds
  int threads = 0;                           // encoder threads; 0: the encoder's choice
};

// Whether a progress line is shown on a terminal: by default when standard
// error is one; never in a file or a pipe.
enum class Progress : std::uint8_t { kAuto, kOn, kOff };

// Parsers of the option values, each setting `why` when the value is bad.
bool parse_video_scale(std::string_view v, VideoOptions& o, std::string& why);
bool parse_video_range(std::string_view v, VideoOptions& o, std::string& why);
bool parse_video_threads(std::string_view v, VideoOptions& o, std::string& why);
bool parse_video_threads(std::string_view v, VideoOptions& o, std::string& why);
bool parse_seconds(std::string_view v, std::optional<std::int64_t>& ms, std::string& why);

// The rows of the video options, for a program's options type O with a
// `video` member of type VideoOptions and a `progress` member of type
// Progress.
template <class O>
constexpr auto video_rows() {
  using Row = cli::Row<O>;
  return std::array{
      Row{{"--video", "FILE", "write the game as a video: .mp4 (H.264), .webm (VP9), .mkv (FFV1) or .gif"},
          [](std::string_view v, O& o, std::string& why) { return cli::file_name(v, o.video.path, why); }},
      Row{{"--video-scale", "N", "video pixels per screen pixel, 1..8, nearest neighbour (default 2)"},
          [](std::string_view v, O& o, std::string& why) { return parse_video_scale(v, o.video, why); }},
      Row{{"--video-range", "A-B", "only the frames A to B in the video (default: all)"},
          [](std::string_view v, O& o, std::string& why) { return parse_video_range(v, o.video, why); }},
      Row{{"--video-last", "S", "only the last S seconds in the video"},
          [](std::string_view v, O& o, std::string& why) { return parse_seconds(v, o.video.last_ms, why); }},
      Row{{"--video-max-still", "S",
           "show no picture (a pause) longer than S seconds (default: as long as it was)"},
          [](std::string_view v, O& o, std::string& why) {
            return parse_seconds(v, o.video.max_still_ms, why);
          }},
      Row{{"--video-threads", "N", "encoder threads, 1..64 (default: as many as the encoder likes)"},
          [](std::string_view v, O& o, std::string& why) { return parse_video_threads(v, o.video, why); }},
      Row{{"--video-aspect", "", "show a 640 x 350 screen at 4:3, its rows repeated (640 x 480 a scale)"},
          [](std::string_view, O& o, std::string&) { return o.video.four_by_three = true; }},
      Row{{"--video-lossless", "", "lossless .mp4 (H.264 of RGB) or .webm (.mkv and .gif always are)"},
          [](std::string_view, O& o, std::string&) { return o.video.lossless = true; }},
      Row{{"--progress", "", "show a progress line on the terminal (default when standard error is one)"},
          [](std::string_view, O& o, std::string&) {
            o.progress = Progress::kOn;
            return true;
          }},
      Row{{"--no-progress", "", "no progress line"},
          [](std::string_view, O& o, std::string&) {
            o.progress = Progress::kOff;
            return true;
          }},
  };
}

// The checks across the video options, after the whole command line: the
// other --video-... options need --video, and the file's extension must name
// a format. Returns false with the message.
bool check_video_options(const VideoOptions& o, std::string& error);

}  // namespace kalvex::runner
