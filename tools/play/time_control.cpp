/*
 * Turns key presses into flags and obeys them between two ticks of the game. port_key mostly sets
 * flags, on_tick and at_rest hand over to act, and act loops for as long as the game is held. A
 * move ahead runs the ticker fast, while a move back or a load throws Jump, after which prepare
 * must set up keys, globals and target before the game runs again. Both kinds end in arrive. They
 * share kept_, the keys so far, and agreed_, which decides which snapshots survive.
 */
#include "tools/play/time_control.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "game/cold_start.h"
#include "platform/os/atomic_file.h"
#include "platform/os/system.h"
#include "platform/os/text_util.h"
#include "platform/seam/resume_point.h"
#include "tools/option_table.h"
#include "tools/runner/key_script.h"

namespace kalvex::window {

namespace {

// The speeds of a replay, slower and faster; 1x is kNormal.
constexpr double kReplaySpeeds[] = {0.25, 0.5, 1, 2, 4, 8, 16};
constexpr int kNormal = 2;
constexpr int kFastest = static_cast<int>(std::size(kReplaySpeeds)) - 1;
// How often the message of a pause is shown again while it lasts.
constexpr double kRetellMs = 1500;
constexpr unsigned kRestMs = 20;

// A tick as the time of the game: 25 frames a second.
std::string clock_text(std::uint64_t tick) {
  // A tick is 0.4 tenths of a second, cut down to whole tenths: tick 1537 gives 614 tenths, shown
  // as 1:01.4.
  const std::uint64_t tenths = tick * 4 / 10;
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu.%llu", static_cast<unsigned long long>(tenths / 600),
                static_cast<unsigned long long>(tenths / 10 % 60),
                static_cast<unsigned long long>(tenths % 10));
  return text;
}

std::string speed_text(double f) {
  if (f == 0.25) return "1/4x";
  if (f == 0.5) return "1/2x";
  return std::to_string(static_cast<int>(f)) + "x";
}

// The first tick at which two timelines may differ, less one: up to there
// they agree. Both are in tick order.
std::uint64_t agreeing_until(const std::vector<plat::TimedKey>& a, const std::vector<plat::TimedKey>& b,
                             std::uint64_t limit) {
  // Keys past the limit count as absent. With keys at 10 and 40 against 10 and 30, the second pair
  // differs, the earlier tick is 30, and the result is 29.
  for (std::size_t i = 0;; ++i) {
    const bool more_a = i < a.size() && a[i].tick <= limit;
    const bool more_b = i < b.size() && b[i].tick <= limit;
    if (!more_a && !more_b) return limit;
    if (more_a && more_b && a[i].tick == b[i].tick && a[i].key.code == b[i].key.code &&
        a[i].key.scan == b[i].key.scan) {
      continue;
    }
    std::uint64_t t = more_a ? a[i].tick : limit + 1;
    if (more_b) t = std::min(t, b[i].tick);
    // A difference at tick 0 leaves nothing before it; 0 is returned because the unsigned
    // subtraction would wrap.
    return t == 0 ? 0 : t - 1;
  }
}

}  // namespace

TimeControl::TimeControl(plat::FastForward& fast, Setup setup)
    : fast_(fast),
      seed_(setup.seed),
      replaying_(setup.replaying),
      replay_(std::move(setup.replay)),
      replay_end_(setup.replay_end),
      live_speed_(setup.speed),
      saves_dir_(std::move(setup.saves_dir)),
      mode_(setup.mode) {}

double TimeControl::real_ms() const {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch_).count();
}

// Has to be called after a change to any of these four flags, since the ticker keeps the last
// answer it was given.
void TimeControl::update_live() {
  plat::ticker().set_live_keys(!replaying_ && !paused_ && !arriving_ && !rewinding_);
}

// Also stamps last_told_ms_, so the reminder of a pause waits its full time after any message sent
// from here.
void TimeControl::tell(std::uint64_t tick, const std::string& what) {
  last_told_ms_ = real_ms();
  std::string text = what;
  if (replaying_) {
    if (!text.empty()) text.append("  ");
    text.append("frame ").append(std::to_string(plat::ticker().frame()));
    text.append("  ").append(clock_text(tick));
    text.append("  ").append(speed_text(kReplaySpeeds[speed_step_]));
    if (paused_) text.append("  paused");
  } else {
    text.append(text.empty() ? "at " : " ").append(clock_text(tick));
  }
  fast_.show_message(text);
}

void TimeControl::pause(bool on) {
  paused_ = on;
  if (on) plat::ticker().release_all(fast_.now_ms());
  update_live();
  if (replaying_) {
    tell(plat::ticker().tick(), "");
  } else {
    fast_.show_message(on ? "Paused: Pause or Alt+P goes on" : "Going on");
  }
}

// Runs whenever a key comes, perhaps in mid-tick, so requests that move the game in time are only
// noted here for act. They are or-ed with `down` so that letting the key go does not cancel a
// request still waiting.
void TimeControl::port_key(plat::Action action, bool down) {
  using plat::Action;
  switch (action) {
    case Action::kPortPause:
    case Action::kReplayPause:
      if (down) pause(!paused_);
      break;
    case Action::kRewind:
      rewinding_ = down;
      // Far enough in the past that the first step back is due at once, not after kRewindStepMs.
      if (down) last_rewind_ms_ = -1e9;
      update_live();
      if (!down) tell(plat::ticker().tick(), "Rewound to");
      break;
    case Action::kQuickSave:
      save_ = save_ || down;
      break;
    case Action::kQuickLoad:
      load_ = load_ || down;
      break;
    case Action::kTakeOver:
      take_over_ = take_over_ || down;
      break;
    case Action::kReplayStep:
      if (down && paused_) step_ = true;
      break;
    case Action::kReplayFaster:
    case Action::kReplaySlower:
      if (down && replaying_) {
        speed_step_ = std::clamp(speed_step_ + (action == Action::kReplayFaster ? 1 : -1), 0, kFastest);
        fast_.set_speed(kReplaySpeeds[speed_step_]);
        tell(plat::ticker().tick(), "");
      }
      break;
    case Action::kReplayBack:
      // Presses add up until act takes them: three back and one forward make one seek of -2 steps,
      // 500 ticks.
      if (down) --seek_;
      break;
    case Action::kReplayForward:
      if (down) ++seek_;
      break;
    case Action::kReplayStart:
      to_start_ = to_start_ || down;
      break;
    default:
      break;
  }
}

void TimeControl::on_key(std::uint64_t tick, plat::Keystroke key) {
  // After a jump to tick 500 the script plays the keys up to 500 again; they are in kept_ already
  // and would be doubled. Recording goes on from 501.
  if (tick >= kept_from_) kept_.push_back({tick, key});
}

void TimeControl::on_tick(std::uint64_t tick) {
  // A jump to tick 0 arrives before the resumable run begins, and the return below would leave
  // arriving_ set and the player's keys shut out.
  if (arriving_ && tick >= target_ && !plat::in_resumable_run()) arrive(tick);
  if (!plat::in_resumable_run()) return;  // tick 0, before the game runs
  if (replaying_ && tick >= replay_end_) throw plat::RunEnded{0};
  // Comes before arrive and act because a resumed run comes back out of this call: it then arrives
  // at once if this tick is the target, and looks at the flags as they are now, not as they were
  // when the snapshot was taken.
  if (tick % kSnapshotEvery == 0) keep_snapshot(tick);
  if (arriving_ && tick >= target_) arrive(tick);
  if (fast_.fast()) return;
  act(tick);
}

void TimeControl::at_rest() {
  if (!fast_.fast() && plat::in_resumable_run()) act(plat::ticker().tick());
}

void TimeControl::keep_snapshot(std::uint64_t tick) {
  // A rerun passes ticks that already have a snapshot. Those are still right, since prepare has
  // dropped the ones beyond agreed_.
  if (!plat::can_resume() || snapshots_.count(tick) != 0) return;
  // The snapshot is filled in its place in the map, whose nodes never move, so the resumed stack
  // still refers to the same object.
  Snapshot& s = snapshots_[tick];
  if (s.take(tick)) return;  // the run was resumed here
  // Older ones thin out to one every sparse_every_ ticks, and that spacing
  // doubles whenever they grow past kMaxSparse: the memory stays bounded in
  // a game of any length.
  for (;;) {
    // At tick 2000 with a spacing of 250, those before tick 500 are thinned: 250 stays, 275 goes.
    // When 121 are left, 250 to 30250, the spacing becomes 500 and the next pass leaves 60.
    // Doubling works because each multiple of the new spacing is also one of the old.
    std::size_t sparse = 0;
    for (auto it = snapshots_.begin(); it != snapshots_.end() && it->first + kDenseTicks < tick;) {
      const bool keep = it->first % sparse_every_ == 0;
      sparse += keep ? 1 : 0;
      it = keep ? std::next(it) : snapshots_.erase(it);
    }
    if (sparse <= kMaxSparse) break;
    sparse_every_ *= 2;
  }
}

void TimeControl::drop_snapshots_after(std::uint64_t tick) {
  snapshots_.erase(snapshots_.upper_bound(tick), snapshots_.end());
}

std::size_t TimeControl::snapshot_bytes() const {
  std::size_t n = 0;
  for (const auto& [t, s] : snapshots_) n += s.bytes();
  return n;
}

// The note is used once. A rewind leaves it empty, so in live play its steps arrive silently and
// the message comes when the key is let go.
void TimeControl::arrive(std::uint64_t tick) {
  arriving_ = false;
  update_live();
  if (!arrival_note_.empty() || replaying_) tell(tick, arrival_note_);
  arrival_note_.clear();
}

// Returns when the game may run on. Each flag is cleared before its request is carried out,
// because load and go_to may leave by throwing Jump, and a flag still set would repeat the move
// after every arrival.
void TimeControl::act(std::uint64_t tick) {
  for (;;) {
    if (load_) {
      load_ = false;
      load(tick);
    }
    if (save_) {
      save_ = false;
      save(tick);
    }
    if (take_over_) {
      take_over_ = false;
      take_over(tick);
    }
    if (to_start_) {
      to_start_ = false;
      go_to(tick, 0);
    }
    if (seek_ != 0 && replaying_) {
      const std::int64_t by = static_cast<std::int64_t>(kSeekTicks) * seek_;
      seek_ = 0;
      // on_tick ends the run at replay_end_, so a seek stops one tick short of it.
      const std::uint64_t last = replay_end_ == UINT64_MAX ? UINT64_MAX : replay_end_ - 1;
      std::uint64_t target = 0;
      if (by < 0) {
        // Stops at the start instead of wrapping: three steps back from tick 1000 lead to 250,
        // from tick 600 to 0.
        target = tick > static_cast<std::uint64_t>(-by) ? tick - static_cast<std::uint64_t>(-by) : 0;
      } else {
        target = std::min(last, tick + static_cast<std::uint64_t>(by));
      }
      go_to(tick, target);
      if (arriving_) return;  // runs fast to the target
    }
    // Seek presses made in live play are thrown away, or they would take effect in some later
    // replay.
    seek_ = 0;
    if (rewinding_) {
      const double now = real_ms();
      // The jump leaves this loop, and the rerun comes back to it with rewinding_ still set, so
      // the clock sets the pace. From tick 1010 the target is 985, reached from the snapshot at
      // 975 by running ten ticks.
      if (tick > 0 && now - last_rewind_ms_ >= kRewindStepMs) {
        last_rewind_ms_ = now;
        go_to(tick, tick > kRewindTicks ? tick - kRewindTicks : 0);
      }
      fast_.rest(kRestMs);
      continue;
    }
    if (paused_ && !step_) {
      if (real_ms() - last_told_ms_ >= kRetellMs) {
        if (replaying_) {
          tell(tick, "");
        } else {
          fast_.show_message("Paused: Pause or Alt+P goes on");
          last_told_ms_ = real_ms();
        }
      }
      fast_.rest(kRestMs);
      continue;
    }
    if (step_) {
      step_ = false;
      // Names the tick about to be played. paused_ stays set, so the game is held again at the end
      // of that tick.
      tell(tick + 1, "");
    }
    return;
  }
}

void TimeControl::go_to(std::uint64_t tick, std::uint64_t target) {
  if (target == tick) {
    tell(tick, "");
    return;
  }
  if (target > tick) {
    // On in the same timeline: the game runs there fast from here.
    target_ = target;
    arriving_ = true;
    update_live();
    fast_.run_until(target);
    return;
  }
  // Going back stays on the same timeline, so everything up to the target still holds. It must be
  // set before the throw, as prepare reads it.
  agreed_ = target;
  throw Jump{target};
}

const Snapshot* TimeControl::prepare(std::uint64_t target) {
  kept_.erase(std::upper_bound(kept_.begin(), kept_.end(), target,
                               [](std::uint64_t t, const plat::TimedKey& k) { return t < k.tick; }),
              kept_.end());
  kept_from_ = target + 1;
  // Must come before the search below: after a load that agrees only up to tick 29, a later
  // snapshot belongs to the old timeline and would lead to the wrong game.
  drop_snapshots_after(agreed_);
  const Snapshot* from = nullptr;
  if (auto it = snapshots_.upper_bound(target); it != snapshots_.begin()) from = &std::prev(it)->second;

  plat::Ticker& t = plat::ticker();
  // A replay is given whole so that it plays on past the target; kept_ now ends at the target, and
  // from there the player's keys take over.
  t.set_script(replaying_ ? replay_ : kept_);
  target_ = target;
  arriving_ = true;
  update_live();
  if (from != nullptr) {
    from->put_back();
  } else {
    // No snapshot is early enough, as for a target of 10 when the first is taken at 25.
    cold_start();
    t.restart();
  }
  fast_.run_until(target);
  return from;
}

void TimeControl::save(std::uint64_t tick) {
  std::string error;
  const std::string path = plat::os::in_folder(saves_dir_, "quick.kvx");
  if (saves_dir_.empty()) {
    error = "no folder for save states (HOME is not set)";
  } else {
    std::error_code ec;
    std::filesystem::create_directories(saves_dir_, ec);
    // The file holds the seed, the mode and the keys with this tick as the end, not a copy of
    // memory, so loading it means playing it through again.
    const std::string text =
        runner::recording_text(std::string("kalvex ") + cli::version() +
                                   " save state: kalvex --replay FILE, or kalvex-headless --from-state FILE",
                               seed_, mode_, kept_, tick);
    if (ec) {
      error = "cannot create " + plat::in_quotes(saves_dir_) + ": " + ec.message();
    } else if (plat::write_file_atomically(path, text, error)) {
      tell(tick, "Saved at");
      std::printf("save state: %s\n", plat::in_quotes(path, 4096).c_str());
      std::fflush(stdout);
      return;
    }
  }
  std::fprintf(stderr, "kalvex: quick save: %s\n", error.c_str());
  fast_.show_message("Not saved: " + error);
}

void TimeControl::load(std::uint64_t tick) {
  const std::string path = plat::os::in_folder(saves_dir_, "quick.kvx");
  runner::KeyScript state;
  std::string error;
  // All checks up to the mode return before anything is changed, so a file that is refused leaves
  // the present game as it was.
  if (saves_dir_.empty() || !std::filesystem::exists(path)) {
    fast_.show_message("No save state yet: Alt+S saves one");
    return;
  }
  if (!runner::read_key_script(path, "quick load", "save state " + plat::in_quotes(path, 4096), state,
                               error)) {
    std::fprintf(stderr, "kalvex: %s\n", error.c_str());
    fast_.show_message("The save state cannot be read");
    return;
  }
  if (!state.end) {
    fast_.show_message("Not a save state: it has no end tick");
    return;
  }
  if (state.mode.value_or(runner::ScreenMode::kVga) != mode_) {
    fast_.show_message(std::string("The save state is of the ") +
                       runner::mode_name(state.mode.value_or(runner::ScreenMode::kVga)) + " screen");
    return;
  }
  const std::uint64_t end = *state.end;
  const std::uint32_t seed = state.seed.value_or(1);
  std::erase_if(state.keys, [end](const plat::TimedKey& k) { return k.tick > end; });
  // Compares with the old kept_, so it has to come before the move below. The present game is
  // known only up to `tick`, hence the smaller limit; another seed means another game from the
  // start, so nothing agrees.
  agreed_ = seed != seed_ ? 0 : agreeing_until(kept_, state.keys, std::min(end, tick));
  seed_ = seed;
  kept_ = std::move(state.keys);
  // Without this, prepare would give the ticker the old replay's keys instead of the loaded ones.
  if (replaying_) take_over(tick);
  arrival_note_ = "Loaded at";
  (void)error;
  throw Jump{end};
}

// kept_ has gathered the replay's keys as they were played, so the player's game simply continues
// that timeline, and a later save or rewind covers both parts.
void TimeControl::take_over(std::uint64_t tick) {
  if (!replaying_) return;
  replaying_ = false;
  plat::ticker().end_script();
  replay_.clear();
  replay_end_ = UINT64_MAX;
  speed_step_ = kNormal;
  fast_.set_replaying(false);
  fast_.set_speed(live_speed_);
  // What the replay held after this moment is no more.
  drop_snapshots_after(tick);
  update_live();
  tell(tick, "Your game from");
}

}  // namespace kalvex::window
