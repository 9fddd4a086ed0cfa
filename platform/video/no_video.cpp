// Builds without the FFmpeg libraries (the web build) write no videos.
#include "platform/video/video_writer.h"

namespace kalvex::plat {

bool videos_supported() { return false; }

std::unique_ptr<VideoWriter> open_video(const std::string&, const VideoSettings&, std::string& error) {
  error = "this build of kalvex writes no videos (it was built without FFmpeg)";
  return nullptr;
}

}  // namespace kalvex::plat
