#include "tools/play/snapshot.h"

#include <array>
#include <cstring>

#include "game/state.h"
#include "objects/explosions.h"
#include "objects/spawn.h"
#include "platform/seam/backend.h"
#include "player/input.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex::window {

namespace {

struct Part {
  void* at;
  std::size_t size;
};
template <class T>
Part part(T& v) {
  return {&v, sizeof v};
}

// Every variable and table of the game: one list for keeping and putting
// back, so that the two never differ.
std::array<Part, 22> game_parts() {
  return {part(ch),     part(c),     part(liv),       part(kill),  part(start),  part(level),
          part(svart),  part(hast),  part(levelrakn), part(poang), part(shipx),  part(shipy),
          part(skott),  part(ballx), part(bally),     part(ballh), part(ballhv), part(star),
          part(meteor), part(farg),  part(stor),      part(blow)};
}

}  // namespace

bool Snapshot::take(std::uint64_t tick) {
  tick_ = tick;
  globals_.clear();
  for (const Part& p : game_parts()) {
    const auto* b = static_cast<const std::uint8_t*>(p.at);
    globals_.insert(globals_.end(), b, b + p.size);
  }
  console_ = console_state();
  draw_ = draw_state();
  keys_ = plat::keys();
  rate_ = plat::typematic().rate();
  ticker_ = plat::ticker().state();
  const plat::Surface& s = plat::screen();
  width_ = s.width;
  height_ = s.height;
  // Pixel 2k in the low half of byte k, pixel 2k + 1 in the high half.
  const std::size_t n = s.px.size();
  screen_.resize((n + 1) / 2);
  const std::uint8_t* p = s.px.data();
  for (std::size_t k = 0; k < n / 2; ++k) {
    screen_[k] = static_cast<std::uint8_t>((p[2 * k] & 15) | (p[2 * k + 1] << 4));
  }
  if (n % 2 != 0) screen_.back() = static_cast<std::uint8_t>(p[n - 1] & 15);
  return plat::capture(where_);
}

void Snapshot::put_back() const {
  std::size_t at = 0;
  for (const Part& p : game_parts()) {
    std::memcpy(p.at, globals_.data() + at, p.size);
    at += p.size;
  }
  set_console_state(console_);
  set_draw_state(draw_);
  plat::keys() = keys_;
  // The keys the player holds now are not those held then: none repeats.
  plat::typematic() = plat::Typematic{};
  plat::typematic().set_rate(rate_);
  plat::ticker().set_state(ticker_);
  plat::Surface& s = plat::screen();
  if (s.width != width_ || s.height != height_) s.resize(width_, height_);
  const std::size_t n = s.px.size();
  std::uint8_t* p = s.px.data();
  for (std::size_t k = 0; k < n / 2; ++k) {
    p[2 * k] = screen_[k] & 15;
    p[2 * k + 1] = static_cast<std::uint8_t>(screen_[k] >> 4);
  }
  if (n % 2 != 0) p[n - 1] = screen_.back() & 15;
  s.touch();
}

std::size_t Snapshot::bytes() const {
  return sizeof *this + globals_.size() + screen_.size() + where_.bytes();
}

}  // namespace kalvex::window
