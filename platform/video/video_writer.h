// Videos of the indexed screen: pictures with their times on the screen go
// in, a video file of the chosen container comes out. The file appears under
// its name only when it is complete (see AtomicFile). One implementation,
// on the FFmpeg libraries; programs built without them have none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/draw/surface.h"

namespace kalvex::plat {

// The containers, each with its codec:
//   mp4  H.264 (lossless on request: H.264 of RGB)
//   webm VP9 (lossless on request)
//   mkv  FFV1, lossless
//   gif  the 16 colours as its palette, lossless
enum class VideoFormat : std::uint8_t { kMp4, kWebm, kMkv, kGif };

// The format named by the file's extension (any case), none for another.
std::optional<VideoFormat> video_format_of(std::string_view path);

// Whether a format keeps every pixel exactly whatever `lossless` says.
inline bool always_lossless(VideoFormat f) { return f == VideoFormat::kMkv || f == VideoFormat::kGif; }

struct VideoSettings {
  int width = 640;  // of the screen
  int height = 480;
  int scale = 2;               // whole multiple, nearest neighbour
  bool four_by_three = false;  // rows repeated to a 4:3 picture (for 640 x 350)
  bool lossless = false;       // for mp4 and webm
  int threads = 0;             // encoder threads; 0: as many as the encoder likes
};

// The size of the pictures in the file.
int video_width(const VideoSettings& s);
int video_height(const VideoSettings& s);

class VideoWriter {
 public:
  virtual ~VideoWriter() = default;
  // Adds a picture that is shown from `start_ms` for `duration_ms` (at least
  // 1): the times of successive pictures must grow. Returns false with a
  // message when the encoder or the file failed.
  virtual bool add(const Surface& s, std::int64_t start_ms, std::int64_t duration_ms, std::string& error) = 0;
  // Writes what is left and renames the file onto its name. Returns false
  // with a message (and removes what was written) when that fails.
  virtual bool finish(std::string& error) = 0;
  // Removes what was written; the name keeps what it had.
  virtual void discard() = 0;
};

// Whether this build can write videos at all.
bool videos_supported();

// Starts a video at `path`, of the format its extension names. Returns null
// with a one-line message for an unknown extension, a missing encoder or a
// file that cannot be created.
std::unique_ptr<VideoWriter> open_video(const std::string& path, const VideoSettings& settings,
                                        std::string& error);

}  // namespace kalvex::plat
