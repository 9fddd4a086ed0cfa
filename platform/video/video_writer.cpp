/*
 * Works out a video's format from its path and the size of its pictures from the settings.
 */
#include "platform/video/video_writer.h"

namespace kalvex::plat {

std::optional<VideoFormat> video_format_of(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // A dot with a slash after it belongs to a directory, so "a.mp4/clip" has no format.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
  std::string ext(path.substr(dot + 1));
  for (char& ch : ext) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  if (ext == "mp4") return VideoFormat::kMp4;
  if (ext == "webm") return VideoFormat::kWebm;
  if (ext == "mkv") return VideoFormat::kMkv;
  if (ext == "gif") return VideoFormat::kGif;
  return std::nullopt;
}

int video_width(const VideoSettings& s) { return s.width * s.scale; }
// With four_by_three, 640 x 350 at scale 2 gives 640 * 3 / 4 * 2 = 960 rows.
int video_height(const VideoSettings& s) { return (s.four_by_three ? s.width * 3 / 4 : s.height) * s.scale; }

}  // namespace kalvex::plat
