// Clips of the game being played: the clip key saves the last 30 seconds (or
// all of the run, when it is shorter) as a video in the screenshots' folder,
// kalvex_DATE_TIME.mp4, while play goes on.
//
// The clip is made from the game's own keys, not from the window: every key
// that entered the buffer is kept with its tick, and the run so far is played
// again headless and encoded, exactly as kalvex-headless --video makes it.
// The game's state lives in the program's globals, so that run cannot share
// the process with the game being played: it runs in a helper process, a
// copy of the program made before the game started (its globals still as
// the program began), which makes each clip in a fresh copy of itself. The
// helper runs at a lower priority, so the window keeps its frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/seam/backend.h"
#include "platform/seam/ticker.h"

namespace kalvex::window {

class ClipMaker : public plat::TickListener {
 public:
  // How much of the end of the run a clip holds.
  static constexpr std::int64_t kClipMs = 30000;

  ClipMaker() = default;
  ~ClipMaker() override;
  ClipMaker(const ClipMaker&) = delete;
  ClipMaker& operator=(const ClipMaker&) = delete;

  // Starts the helper. Call it first in main(), before any thread starts and
  // before the game runs. Without video support, or when no helper can be
  // made, clips are refused with a message.
  void start();

  // `backend` shows what became of each clip.
  void set_backend(plat::Backend* backend) { backend_ = backend; }

  void on_key(std::uint64_t tick, plat::Keystroke key) override;
  // The keys after `tick` are of a timeline that is no more.
  void on_back_to(std::uint64_t tick) override;
  // Passes on what the helper said, and what is left of a request.
  void on_tick(std::uint64_t tick) override;

  // The clip key: asks for a clip of the run up to now, into `dir` (empty:
  // the pictures folder's KALVEX folder).
  void request(const std::string& dir);

 private:
  void say(const std::string& text);
  void pump();

  long helper_ = -1;
  int to_helper_ = -1;
  int from_helper_ = -1;
  std::string unavailable_;  // why there are no clips, when there are none
  plat::Backend* backend_ = nullptr;
  std::vector<plat::TimedKey> keys_;  // every key that entered, with its tick
  std::uint64_t tick_ = 0;
  bool back_ = false;          // the game went back in time ...
  std::uint64_t back_to_ = 0;  // ... to the end of this tick
  std::string pending_;        // of requests, not yet taken by the helper
  std::string heard_;          // of the helper's lines, not yet whole
};

}  // namespace kalvex::window
