// Explosions: a hit object bursts into five particles that drift apart for 30
// frames, mostly downward and outward; then the slot is spawned afresh.

#include "objects/explosions.h"

#include "game/screens.h"
#include "game/shared.h"
#include "game/state.h"
#include "objects/spawn.h"
#include "platform/dos/console.h"
#include "platform/dos/graphics.h"

namespace kalvex {

std::int16_t blow[kSlots][Blow::kPairs][2] = {};

namespace {

void set(int i, int k, double x, double y) {
  blow[i][k][0] = trunc16(x);
  blow[i][k][1] = trunc16(y);
}

void move(std::int16_t& v, int by) { v = static_cast<std::int16_t>(v + by); }

void draw_particles(int i) {
  for (int k = 0; k < Blow::kParticles; ++k) fillellipse(blow[i][k][0], blow[i][k][1], 2, 1);
}

}  // namespace

// The particles start on the object's centre and the four diagonal points two
// pixels off it; the object moves below the screen, out of the sight's reach.
void kill_meteor(int i) {
  const double x = meteor[i][Meteor::kX];
  const double y = meteor[i][Meteor::kY];
  set(i, 0, x - 2, y - 2);
  set(i, 1, x - 2, y + 2);
  set(i, 2, x, y);
  set(i, 3, x + 2, y + 2);
  set(i, 4, x + 2, y - 2);
  blow[i][Blow::kState][Blow::kStartRow] = trunc16(y);
  blow[i][Blow::kState][Blow::kActive] = 1;
  meteor[i][Meteor::kY] = static_cast<float>(getmaxy() + 25);
  if (kill == 0 && start == 0) ledtext();  // the new score shows at once
}

// Erase, drift (eight draws: 2, 4, 2, 4, 2, 4, 3, 3), then either end on the
// 31st call, drawing nothing, or redraw in the dark shade of the slot's colour.
void blow_meteor(int i) {
  setcolor(0);
  setfillstyle(1, 0);
  draw_particles(i);
  auto& p = blow[i];
  move(p[0][0], -random(2));
  move(p[0][1], -random(4));
  move(p[1][0], -random(2));
  move(p[1][1], random(4));
  move(p[2][1], 1);  // straight down, one row a frame: it counts the frames
  move(p[3][0], random(2));
  move(p[3][1], random(4));
  move(p[4][0], random(3));
  move(p[4][1], -random(3));
  if (p[2][1] > p[Blow::kState][Blow::kStartRow] + 30) {
    nollstall_blow(i);
    return;
  }
  setcolor(0);
  setfillstyle(6, farg[i] - 8);
  draw_particles(i);
}

// The particle positions and the start row stay as they are.
void nollstall_blow(int i) {
  blow[i][Blow::kState][Blow::kActive] = 0;
  nollstall(i);
}

}  // namespace kalvex
