// The game's driver: start-up, the intro, then one game after another (reset,
// instruction screen, play phase, game over with the play-again prompt), and
// the closing screen.

#include "game/screens.h"
#include "game/shared.h"
#include "game/ship_loss.h"
#include "game/state.h"
#include "objects/explosions.h"
#include "objects/frame_loop.h"
#include "objects/spawn.h"
#include "platform/dos/console.h"
#include "platform/dos/graphics.h"
#include "player/input.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex {

namespace {

void start_up() {
  system("mode con rate = 32 delay 1");  // the result is not examined
  grafik();
  randomize();
  cls(0);
  settextjustify(1, 1);
  for (int i = 0; i < kStars; ++i) nollstall_star_init(i);
  kill = 1;
  ballx = static_cast<float>(cx());
  bally = static_cast<float>(cy());
  ballh = 0.0f;
  ballhv = 1;
}

// Everything a new game starts from; `levelrakn` carries on from the game
// before.
void game_reset() {
  c = 113;
  ch = 49;
  shipx = static_cast<float>(cx());
  shipy = static_cast<float>(cy());
  skott = 0;
  start = 1;
  level = 2;
  svart = 10;
  liv = 3;
  poang = 0.0f;
  kill = 0;
  hast = -62.0f;
  for (int i = 0; i < kSlots; ++i) {
    nollstall(i);
    nollstall_blow(i);
  }
}

struct Line {
  const char* text;
  int dy;  // from the screen centre
};
constexpr Line kInstructions[] = {
    {"How To Play:", -80},
    {"Use The Arrows And Space", -60},
    {"Shoot Down:", -20},
    {"RED Ships (The Enemy)", 0},
    {"GREEN Ships (Extra Life)", 20},
    {"Other Ships (But Don't Kill BLUE Ships)", 40},
    {"Meteors (For Fun)", 60},
    {"Press A Key To Begin", 100},
};

void instruction_screen() {
  while (kbhit()) ch = static_cast<std::int16_t>(getch());  // empties the buffer
  cls(0);
  while (!kbhit()) {
    ball();
    stars();
    setcolor(15);
    for (const Line& l : kInstructions) outtextxy(cx(), cy() + l.dy, l.text);
    delay(40);
  }
  // Only the first code of the key is read: an arrow leaves its scan code
  // waiting for the first action frame.
  ch = static_cast<std::int16_t>(getch());
  ch = 49;
  cls(0);
}

void play_frame() {
  if (levelrakn > 60.0) {
    hast = static_cast<float>(hast + 0.4);  // a double constant, stored in 32 bits
    level = static_cast<std::int16_t>(level + 1);
    levelrakn = 0.0f;
  }
  if (hast > -3.0) levelrakn = static_cast<float>(levelrakn + 0.5);
  ball();
  stars();
  if (kill != 0) rita_kill();
  if (start != 0) {
    starta();
  } else {
    meteorer();
  }
  ledtext();
  vsync();
  delay(40);
}

bool answered(char key) { return key == 'y' || key == 'Y' || key == 'n' || key == 'N'; }

void game_over() {
  liv = 0;
  cls(0);
  kill = 3;
  ledtext();
  if (level < 5) level = 5;
  do {
    if (kbhit()) c = static_cast<char>(getch() & 0xFF);  // one key a frame at most
    stars();
    ball();
    ledtext();
    setcolor(15);
    outtextxy(cx(), cy() - 50, "Game Over");
    outtextxy(cx(), cy(), "Play Again? (Y/N)");
    vsync();
    delay(40);
  } while (!answered(c));
  cls(0);
}

// The stars stream out to the screen's edges until a key; the key is left
// unread.
void closing_screen() {
  level = -1;
  while (!kbhit()) {
    stars();
    ball();
    vsync();
    delay(40);
  }
}

}  // namespace

void main() {
  start_up();
  inledning();
  for (;;) {
    game_reset();
    instruction_screen();
    while (liv >= 0 && ch != 48) play_frame();
    game_over();
    if (c == 'n' || c == 'N') break;
  }
  closing_screen();
  closegraph();
}

}  // namespace kalvex
