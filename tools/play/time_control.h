// Time in the player's hands, in the window: the port's pause, the speed,
// the controls of a replay, taking a replay over, save states and rewind.
// None of it is in the game's state. Every move in time runs the game again
// (from a snapshot, or from its start) to the tick gone to, on the timeline
// kept, so a recording of that timeline replays to exactly what was seen.
//
// It is a listener of the ticker, the last one, and hears the port's keys
// from the backend. At the end of each tick it takes a snapshot now and then
// and does what the keys asked: it holds the game there while paused, or
// throws Jump to go elsewhere in time; the window program's run catches it
// and runs the game again (see session.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/seam/backend.h"
#include "platform/seam/bindings.h"
#include "platform/seam/fast_forward.h"
#include "platform/seam/ticker.h"
#include "tools/play/snapshot.h"
#include "tools/runner/key_script.h"

namespace kalvex::window {

// Thrown out of the game to go to the end of tick `tick` of the timeline
// kept.
struct Jump {
  std::uint64_t tick = 0;
};

class TimeControl : public plat::TickListener, public plat::PortControls {
 public:
  struct Setup {
    std::uint32_t seed = 0;
    bool replaying = false;
    std::vector<plat::TimedKey> replay;  // the recording played, when replaying
    std::uint64_t replay_end = UINT64_MAX;
    double speed = 1.0;     // the speed of live play (--speed)
    std::string saves_dir;  // the folder of the quick save; empty: none
    runner::ScreenMode mode = runner::ScreenMode::kVga;
  };

  // Snapshots: one every kSnapshotEvery ticks of the last kDenseTicks, and
  // before that one every kSparseEvery ticks, at most kMaxSparse of them
  // (then every 20 s, 40 s, ...).
  static constexpr std::uint64_t kSnapshotEvery = 25;  // a second
  static constexpr std::uint64_t kDenseTicks = 1500;   // a minute
  static constexpr std::uint64_t kSparseEvery = 250;   // ten seconds
  static constexpr std::size_t kMaxSparse = 120;       // twenty minutes
  // Rewind: a step of kRewindTicks back every kRewindStepMs while held.
  static constexpr std::uint64_t kRewindTicks = 25;
  static constexpr int kRewindStepMs = 200;
  // A seek of a replay.
  static constexpr std::uint64_t kSeekTicks = 250;

  TimeControl(plat::FastForward& fast, Setup setup);

  void on_key(std::uint64_t tick, plat::Keystroke key) override;
  void on_tick(std::uint64_t tick) override;
  void port_key(plat::Action action, bool down) override;
  void pause_for_focus() override {
    if (!paused_) pause(true);
  }

  // For the run of the game after a Jump to `target`. The ticker gets the
  // keys to play and runs fast to the target; the game's globals are put
  // back from the latest snapshot at or before it (returned), or to their
  // start (null: the game runs from its start).
  const Snapshot* prepare(std::uint64_t target);

  std::uint32_t seed() const { return seed_; }
  // The keys of the timeline kept, in tick order.
  const std::vector<plat::TimedKey>& kept() const { return kept_; }
  // Up to which tick the timeline before the last Jump and the one after
  // agree: a trace keeps its lines up to there.
  std::uint64_t agreed() const { return agreed_; }
  bool replaying() const { return replaying_; }
  // The memory the snapshots take.
  std::size_t snapshot_bytes() const;

  // Told by the backend at an empty poll of the game's own pause, where no
  // tick may come for a long while: does what the keys asked.
  void at_rest();
  // The port's pause on or off.
  void pause(bool on);

 private:
  void act(std::uint64_t tick);
  void arrive(std::uint64_t tick);
  void keep_snapshot(std::uint64_t tick);
  void drop_snapshots_after(std::uint64_t tick);
  void save(std::uint64_t tick);
  void load(std::uint64_t tick);
  void take_over(std::uint64_t tick);
  void go_to(std::uint64_t tick, std::uint64_t target);
  // Whether the player's keys reach the game: not in a replay, a pause, a
  // rewind or while running to a target.
  void update_live();
  void tell(std::uint64_t tick, const std::string& what);
  double real_ms() const;

  plat::FastForward& fast_;
  std::uint32_t seed_;
  bool replaying_;
  std::vector<plat::TimedKey> replay_;
  std::uint64_t replay_end_;
  double live_speed_;
  std::string saves_dir_;
  runner::ScreenMode mode_;

  std::vector<plat::TimedKey> kept_;
  std::uint64_t kept_from_ = 0;  // keys before this tick are in kept_ already
  std::string arrival_note_;     // said when the run gets to the target
  std::uint64_t agreed_ = 0;
  std::uint64_t target_ = 0;
  bool arriving_ = false;
  std::map<std::uint64_t, Snapshot> snapshots_;
  std::uint64_t sparse_every_ = kSparseEvery;

  int speed_step_ = 2;  // of kReplaySpeeds
  bool paused_ = false;
  bool step_ = false;
  bool rewinding_ = false;
  bool save_ = false;
  bool load_ = false;
  bool take_over_ = false;
  bool to_start_ = false;
  int seek_ = 0;  // in steps of kSeekTicks
  double last_rewind_ms_ = -1e9;
  double last_told_ms_ = -1e9;
  std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
};

}  // namespace kalvex::window
