// The video writer on the FFmpeg libraries: the pictures are converted from
// colour indices straight to the encoder's pixel format (no scaler: every
// output pixel is one of 16 known colours), encoded with variable frame
// times in a millisecond time base (hundredths for GIF) and muxed through
// an AtomicFile, so that the file appears whole under its name or not at all.
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/os/atomic_file.h"
#include "platform/os/text_util.h"
#include "platform/video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace kalvex::plat {

namespace {

// The FFmpeg libraries are loaded when the first video is made, not when the
// program starts: they bring in a hundred more libraries (every codec's),
// which would slow the start of every run and take address space from runs
// that make no video. The sonames are those of the headers built against.
#define KALVEX_AVUTIL_FUNCTIONS(X) \
  X(av_dict_free)                  \
  X(av_dict_set)                   \
  X(av_frame_alloc)                \
  X(av_frame_free)                 \
  X(av_frame_get_buffer)           \
  X(av_frame_make_writable)        \
  X(av_free)                       \
  X(av_freep)                      \
  X(av_log_set_level)              \
  X(av_malloc)                     \
  X(av_strerror)
#define KALVEX_AVCODEC_FUNCTIONS(X)  \
  X(av_packet_alloc)                 \
  X(av_packet_free)                  \
  X(av_packet_rescale_ts)            \
  X(avcodec_alloc_context3)          \
  X(avcodec_find_encoder_by_name)    \
  X(avcodec_free_context)            \
  X(avcodec_open2)                   \
  X(avcodec_parameters_from_context) \
  X(avcodec_receive_packet)          \
  X(avcodec_send_frame)
#define KALVEX_AVFORMAT_FUNCTIONS(X) \
  X(av_interleaved_write_frame)      \
  X(av_write_trailer)                \
  X(avformat_alloc_output_context2)  \
  X(avformat_free_context)           \
  X(avformat_new_stream)             \
  X(avformat_write_header)           \
  X(avio_alloc_context)              \
  X(avio_context_free)               \
  X(avio_flush)

struct Library {
#define KALVEX_POINTER(name) decltype(&::name) name = nullptr;
  KALVEX_AVUTIL_FUNCTIONS(KALVEX_POINTER)
  KALVEX_AVCODEC_FUNCTIONS(KALVEX_POINTER)
  KALVEX_AVFORMAT_FUNCTIONS(KALVEX_POINTER)
#undef KALVEX_POINTER
};
Library lib;

// Loads the three libraries once. Returns false with a message when one is
// missing or lacks a function.
bool load_ffmpeg(std::string& error) {
  static bool loaded = false;
  static std::string failure;
  if (loaded) return true;
  if (failure.empty()) {
    void* handles[3] = {};
    const char* sonames[3] = {KALVEX_AVUTIL_SONAME, KALVEX_AVCODEC_SONAME, KALVEX_AVFORMAT_SONAME};
    for (int i = 0; i < 3 && failure.empty(); ++i) {
      handles[i] = ::dlopen(sonames[i], RTLD_NOW | RTLD_LOCAL);
      if (!handles[i]) failure = std::string("cannot load FFmpeg's ") + sonames[i] + " (" + ::dlerror() + ")";
    }
    if (failure.empty()) {
      const char* missing = nullptr;
#define KALVEX_TAKE(handle, name)                                         \
  lib.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (!lib.name) missing = #name;
#define KALVEX_TAKE_UTIL(name) KALVEX_TAKE(handles[0], name)
#define KALVEX_TAKE_CODEC(name) KALVEX_TAKE(handles[1], name)
#define KALVEX_TAKE_FORMAT(name) KALVEX_TAKE(handles[2], name)
      KALVEX_AVUTIL_FUNCTIONS(KALVEX_TAKE_UTIL)
      KALVEX_AVCODEC_FUNCTIONS(KALVEX_TAKE_CODEC)
      KALVEX_AVFORMAT_FUNCTIONS(KALVEX_TAKE_FORMAT)
#undef KALVEX_TAKE_FORMAT
#undef KALVEX_TAKE_CODEC
#undef KALVEX_TAKE_UTIL
#undef KALVEX_TAKE
      if (missing) failure = std::string("this system's FFmpeg has no ") + missing;
    }
    loaded = failure.empty();
  }
  error = failure;
  return loaded;
}

}  // namespace

namespace {

std::string av_message(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  lib.av_strerror(err, text, sizeof text);
  return text;
}

// What each format is written with.
struct Codec {
  const char* encoder;
  const char* muxer;
  AVPixelFormat pixels;
};

// The codec of a format. 4:2:0 chroma is exact for an even scale, where each
// chroma sample covers one screen pixel's 2 x 2 block; an odd scale gets
// 4:4:4 so that no colour edge is smeared.
Codec codec_of(VideoFormat f, const VideoSettings& s) {
  const AVPixelFormat yuv = s.scale % 2 == 0 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
  switch (f) {
    case VideoFormat::kMp4:
      return s.lossless ? Codec{"libx264rgb", "mp4", AV_PIX_FMT_BGR0} : Codec{"libx264", "mp4", yuv};
    case VideoFormat::kWebm:
      return {"libvpx-vp9", "webm", s.lossless ? AV_PIX_FMT_GBRP : yuv};
    case VideoFormat::kMkv:
      return {"ffv1", "matroska", AV_PIX_FMT_BGR0};
    case VideoFormat::kGif:
      break;
  }
  return {"gif", "gif", AV_PIX_FMT_PAL8};
}

// The 16 colours in limited-range BT.709 Y'CbCr, as flagged in the file.
struct Yuv {
  std::uint8_t y, u, v;
};
std::array<Yuv, 16> yuv_palette() {
  std::array<Yuv, 16> out{};
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    const double r = ((kPalette[i] >> 16) & 0xFF) / 255.0;
    const double g = ((kPalette[i] >> 8) & 0xFF) / 255.0;
    const double b = (kPalette[i] & 0xFF) / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const auto q = [](double v) { return static_cast<std::uint8_t>(std::lround(v)); };
    out[i] = {q(16 + 219 * y), q(128 + 224 * (b - y) / 1.8556), q(128 + 224 * (r - y) / 1.5748)};
  }
  return out;
}

// The AVIO of the file: writes and seeks on the AtomicFile's stream.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteBuffer = const std::uint8_t*;
#else
using WriteBuffer = std::uint8_t*;
#endif

int write_packet(void* opaque, WriteBuffer buf, int size) {
  auto* f = static_cast<std::FILE*>(opaque);
  if (std::fwrite(buf, 1, static_cast<std::size_t>(size), f) != static_cast<std::size_t>(size)) {
    return AVERROR(errno ? errno : EIO);
  }
  return size;
}

std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
  auto* f = static_cast<std::FILE*>(opaque);
  if (whence & AVSEEK_SIZE) {
    const off_t here = ftello(f);
    if (here < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(f);
    if (fseeko(f, here, SEEK_SET) != 0) return -1;
    return size;
  }
  whence &= ~AVSEEK_FORCE;
  if (fseeko(f, static_cast<off_t>(offset), whence) != 0) return AVERROR(errno ? errno : EIO);
  return ftello(f);
}

class FfmpegWriter : public VideoWriter {
 public:
  ~FfmpegWriter() override { discard(); }

  bool open(const std::string& path, VideoFormat format, const VideoSettings& s, std::string& error);
  bool add(const Surface& s, std::int64_t start_ms, std::int64_t duration_ms, std::string& error) override;
  bool finish(std::string& error) override;
  void discard() override;

 private:
  bool fail(std::string& error, const std::string& what, int err) {
    error = "cannot write " + name_ + ": " + what + (err ? ": " + av_message(err) : "");
    return false;
  }
  void convert(const Surface& s);
  bool send(AVFrame* frame, std::string& error);
  void release();

  std::string name_;
  VideoFormat format_ = VideoFormat::kMp4;
  VideoSettings settings_;
  AtomicFile file_;
  AVFormatContext* mux_ = nullptr;
  AVCodecContext* enc_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  bool header_written_ = false;
  std::int64_t last_pts_ = -1;
  std::map<std::int64_t, std::int64_t> durations_;  // by pts, until the packet comes out
  std::vector<int> rows_;                           // screen row of each output row
  std::array<Yuv, 16> yuv_ = yuv_palette();
};

void FfmpegWriter::release() {
  if (mux_) {
    if (mux_->pb) {
      lib.av_freep(&mux_->pb->buffer);
      lib.avio_context_free(&mux_->pb);
    }
    lib.avformat_free_context(mux_);
    mux_ = nullptr;
  }
  lib.avcodec_free_context(&enc_);
  lib.av_frame_free(&frame_);
  lib.av_packet_free(&packet_);
}

void FfmpegWriter::discard() {
  release();
  file_.discard();
}

bool FfmpegWriter::open(const std::string& path, VideoFormat format, const VideoSettings& s,
                        std::string& error) {
  name_ = in_quotes(path);
  format_ = format;
  settings_ = s;
  const Codec c = codec_of(format, s);
  const AVCodec* codec = lib.avcodec_find_encoder_by_name(c.encoder);
  if (!codec) {
    error = std::string("this system's FFmpeg has no ") + c.encoder + " encoder, which " +
            (format == VideoFormat::kMp4    ? ".mp4"
             : format == VideoFormat::kWebm ? ".webm"
                                            : "this format") +
            " needs (.mkv and .gif need only FFmpeg's own)";
    return false;
  }
  const int w = video_width(s);
  const int h = video_height(s);
  rows_.resize(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    rows_[static_cast<std::size_t>(y)] = static_cast<int>(std::int64_t{y} * s.height / h);

  if (!file_.open(path, error)) return false;
  if (lib.avformat_alloc_output_context2(&mux_, nullptr, c.muxer, nullptr) < 0 || !mux_) {
    return fail(error, std::string("no ") + c.muxer + " muxer", 0);
  }
  constexpr int kIoBuffer = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(lib.av_malloc(kIoBuffer));
  mux_->pb = lib.avio_alloc_context(buffer, kIoBuffer, 1, file_.get(), nullptr, write_packet, seek);
  if (!mux_->pb) {
    lib.av_free(buffer);
    return fail(error, "out of memory", 0);
  }
  mux_->pb->seekable = AVIO_SEEKABLE_NORMAL;

  enc_ = lib.avcodec_alloc_context3(codec);
  frame_ = lib.av_frame_alloc();
  packet_ = lib.av_packet_alloc();
  if (!enc_ || !frame_ || !packet_) return fail(error, "out of memory", 0);
  const bool gif = format == VideoFormat::kGif;
  enc_->width = w;
  enc_->height = h;
  enc_->pix_fmt = c.pixels;
  enc_->time_base = gif ? AVRational{1, 100} : AVRational{1, 1000};
  enc_->framerate = AVRational{20, 1};  // a hint only: every frame carries its own time
  enc_->sample_aspect_ratio = AVRational{1, 1};
  enc_->thread_count = s.threads;
  if (c.pixels == AV_PIX_FMT_YUV420P || c.pixels == AV_PIX_FMT_YUV444P) {
    enc_->colorspace = AVCOL_SPC_BT709;
    enc_->color_range = AVCOL_RANGE_MPEG;
    enc_->color_primaries = AVCOL_PRI_BT709;
    enc_->color_trc = AVCOL_TRC_IEC61966_2_1;
  } else if (!gif) {
    enc_->colorspace = AVCOL_SPC_RGB;
    enc_->color_primaries = AVCOL_PRI_BT709;
    enc_->color_trc = AVCOL_TRC_IEC61966_2_1;
  }
  AVDictionary* opts = nullptr;
  switch (format) {
    case VideoFormat::kMp4:
      // Sharp palette edges on black: a low CRF keeps them clean (above 45 dB
      // against the exact picture); "veryfast" keeps a 10-minute game's
      // export about five times faster than real time on two cores.
      lib.av_dict_set(&opts, "preset", "veryfast", 0);
      lib.av_dict_set(&opts, s.lossless ? "qp" : "crf", s.lossless ? "0" : "20", 0);
      enc_->gop_size = 250;
      break;
    case VideoFormat::kWebm:
      // The real-time mode: the "good" one is about three times smaller but
      // five times slower, slower than the game itself on two cores.
      lib.av_dict_set(&opts, "deadline", "realtime", 0);
      lib.av_dict_set(&opts, "cpu-used", "8", 0);
      lib.av_dict_set(&opts, "row-mt", "1", 0);
      if (s.lossless) {
        lib.av_dict_set(&opts, "lossless", "1", 0);
      } else {
        lib.av_dict_set(&opts, "crf", "32", 0);
        enc_->bit_rate = 0;
      }
      enc_->gop_size = 250;
      break;
    case VideoFormat::kMkv:
      lib.av_dict_set(&opts, "level", "3", 0);
      lib.av_dict_set(&opts, "slices", "4", 0);
      lib.av_dict_set(&opts, "slicecrc", "1", 0);
      enc_->gop_size = 1;
      break;
    case VideoFormat::kGif:
      break;
  }
  if (mux_->oformat->flags & AVFMT_GLOBALHEADER) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int err = lib.avcodec_open2(enc_, codec, &opts);
  lib.av_dict_free(&opts);
  if (err < 0) return fail(error, std::string("cannot start the ") + c.encoder + " encoder", err);

  stream_ = lib.avformat_new_stream(mux_, nullptr);
  if (!stream_) return fail(error, "out of memory", 0);
  stream_->time_base = enc_->time_base;
  stream_->sample_aspect_ratio = enc_->sample_aspect_ratio;
  err = lib.avcodec_parameters_from_context(stream_->codecpar, enc_);
  if (err < 0) return fail(error, "codec parameters", err);
  err = lib.avformat_write_header(mux_, nullptr);
  if (err < 0) return fail(error, "header", err);
  header_written_ = true;

  frame_->format = c.pixels;
  frame_->width = w;
  frame_->height = h;
  err = lib.av_frame_get_buffer(frame_, 0);
  if (err < 0) return fail(error, "out of memory", err);
  return true;
}

void FfmpegWriter::convert(const Surface& s) {
  const int n = settings_.scale;
  const int w = frame_->width;
  const int h = frame_->height;
  const auto src_row = [&](int y) {
    return s.px.data() + std::size_t(rows_[std::size_t(y)]) * std::size_t(s.width);
  };
  switch (frame_->format) {
    case AV_PIX_FMT_PAL8: {
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = src_row(y);
        std::uint8_t* out = frame_->data[0] + std::ptrdiff_t(y) * frame_->linesize[0];
        for (int x = 0; x < w; ++x) out[x] = in[x / n] & 15;
      }
      auto* pal = reinterpret_cast<std::uint32_t*>(frame_->data[1]);
      std::memset(pal, 0, AVPALETTE_SIZE);
      for (std::size_t i = 0; i < kPalette.size(); ++i) pal[i] = 0xFF000000u | kPalette[i];
      break;
    }
    case AV_PIX_FMT_BGR0: {
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = src_row(y);
        auto* out =
            reinterpret_cast<std::uint32_t*>(frame_->data[0] + std::ptrdiff_t(y) * frame_->linesize[0]);
        // Little-endian B, G, R, X in memory: the colour as 0x00RRGGBB.
        for (int x = 0; x < w; ++x) out[x] = kPalette[in[x / n] & 15];
      }
      break;
    }
    case AV_PIX_FMT_GBRP: {
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = src_row(y);
        std::uint8_t* g = frame_->data[0] + std::ptrdiff_t(y) * frame_->linesize[0];
        std::uint8_t* b = frame_->data[1] + std::ptrdiff_t(y) * frame_->linesize[1];
        std::uint8_t* r = frame_->data[2] + std::ptrdiff_t(y) * frame_->linesize[2];
        for (int x = 0; x < w; ++x) {
          const std::uint32_t c = kPalette[in[x / n] & 15];
          r[x] = static_cast<std::uint8_t>(c >> 16);
          g[x] = static_cast<std::uint8_t>(c >> 8);
          b[x] = static_cast<std::uint8_t>(c);
        }
      }
      break;
    }
    default: {
      // Y'CbCr 4:2:0 or 4:4:4: each chroma sample is the colour of the
      // screen pixel at its top-left luma sample.
      const int sub = frame_->format == AV_PIX_FMT_YUV420P ? 2 : 1;
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* in = src_row(y);
        std::uint8_t* out = frame_->data[0] + std::ptrdiff_t(y) * frame_->linesize[0];
        for (int x = 0; x < w; ++x) out[x] = yuv_[in[x / n] & 15].y;
      }
      for (int y = 0; y < h / sub; ++y) {
        const std::uint8_t* in = src_row(y * sub);
        std::uint8_t* u = frame_->data[1] + std::ptrdiff_t(y) * frame_->linesize[1];
        std::uint8_t* v = frame_->data[2] + std::ptrdiff_t(y) * frame_->linesize[2];
        for (int x = 0; x < w / sub; ++x) {
          const Yuv& c = yuv_[in[x * sub / n] & 15];
          u[x] = c.u;
          v[x] = c.v;
        }
      }
      break;
    }
  }
}

bool FfmpegWriter::send(AVFrame* frame, std::string& error) {
  int err = lib.avcodec_send_frame(enc_, frame);
  if (err < 0) return fail(error, "encoder", err);
  while ((err = lib.avcodec_receive_packet(enc_, packet_)) >= 0) {
    const auto d = durations_.find(packet_->pts);
    if (d != durations_.end()) {
      packet_->duration = d->second;
      durations_.erase(d);
    }
    lib.av_packet_rescale_ts(packet_, enc_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    err = lib.av_interleaved_write_frame(mux_, packet_);
    if (err < 0) return fail(error, "muxer", err);
  }
  if (err != AVERROR(EAGAIN) && err != AVERROR_EOF) return fail(error, "encoder", err);
  return true;
}

bool FfmpegWriter::add(const Surface& s, std::int64_t start_ms, std::int64_t duration_ms,
                       std::string& error) {
  if (!enc_) return fail(error, "not open", 0);
  // GIF counts in hundredths: the start is rounded, so that durations never
  // drift from the game's clock; a picture that rounds onto the one before
  // it is left out (it was on the screen less than a hundredth).
  const bool gif = format_ == VideoFormat::kGif;
  const std::int64_t pts = gif ? (start_ms + 5) / 10 : start_ms;
  const std::int64_t end = gif ? (start_ms + duration_ms + 5) / 10 : start_ms + duration_ms;
  if (pts <= last_pts_ || end <= pts) return true;
  int err = lib.av_frame_make_writable(frame_);
  if (err < 0) return fail(error, "out of memory", err);
  convert(s);
  frame_->pts = pts;
  durations_[pts] = end - pts;
  last_pts_ = pts;
  return send(frame_, error);
}

bool FfmpegWriter::finish(std::string& error) {
  if (!enc_) return fail(error, "not open", 0);
  if (!send(nullptr, error)) {
    discard();
    return false;
  }
  const int err = lib.av_write_trailer(mux_);
  if (err < 0) {
    fail(error, "trailer", err);
    discard();
    return false;
  }
  lib.avio_flush(mux_->pb);
  release();
  std::string why;
  if (!file_.commit(why)) {
    error = why;
    return false;
  }
  return true;
}

}  // namespace

bool videos_supported() { return true; }

std::unique_ptr<VideoWriter> open_video(const std::string& path, const VideoSettings& settings,
                                        std::string& error) {
  const std::optional<VideoFormat> format = video_format_of(path);
  if (!format) {
    error = "cannot tell the format of " + in_quotes(path) + ": name it .mp4, .webm, .mkv or .gif";
    return nullptr;
  }
  if (!load_ffmpeg(error)) return nullptr;
  lib.av_log_set_level(AV_LOG_ERROR);
  auto w = std::make_unique<FfmpegWriter>();
  if (!w->open(path, *format, settings, error)) return nullptr;
  return w;
}

}  // namespace kalvex::plat
