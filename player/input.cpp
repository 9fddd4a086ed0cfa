// The player's step: read the keys, pause, keep a steering command in force,
// move the sight one step, fire, and redraw the edge markers.

#include "player/input.h"

#include "game/state.h"
#include "platform/dos/console.h"
#include "platform/dos/graphics.h"
#include "player/sight.h"

namespace kalvex {

float shipx = 0.0f;
float shipy = 0.0f;
std::int16_t skott = 0;

namespace {

enum : std::int16_t {
  kKeyEnter = 13,
  kKeySpace = 32,
  kKeyZero = 48,
  kKeyUp = 72,     // the up arrow's scan code, and H
  kKeyLeft = 75,   // and K
  kKeyRight = 77,  // and M
  kKeyDown = 80,   // and P
};

// The step is formed in double from the double constant and stored in 32 bits.
constexpr double kStep = 0.7;

// Only the last code read counts: an arrow leaves its scan code.
void drain() {
  while (kbhit()) ch = static_cast<std::int16_t>(getch());
}

bool accepted(std::int16_t code) {
  return code == kKeyLeft || code == kKeyRight || code == kKeyZero || code == kKeySpace || code == kKeyDown ||
         code == kKeyUp;
}

}  // namespace

void game_on() {
  const std::int16_t ch2 = ch;
  drain();
  if (ch == kKeyEnter) {
    // A busy loop: the whole picture freezes until a key other than Enter.
    const int px = getmaxx() / 2;
    const int py = getmaxy() / 2 - 20;
    while (ch == kKeyEnter) {
      setcolor(15);
      outtextxy(px, py, "Pause");
      drain();
    }
    setcolor(0);
    outtextxy(px, py, "Pause");
  }
  if (!accepted(ch)) ch = ch2;  // the command in force stays

  setcolor(0);
  setfillstyle(1, 0);
  rita_skepp();

  // The first rule that holds, and only that one. The upper bounds are
  // integers compared as floats; the lower bound is the constant 50.
  if (ch == kKeyLeft && shipx > 50) {
    shipx = static_cast<float>(shipx - kStep);
  } else if (ch == kKeyRight && getmaxx() - 50 > shipx) {
    shipx = static_cast<float>(shipx + kStep);
  } else if (ch == kKeyUp && shipy > 50) {
    shipy = static_cast<float>(shipy - kStep);
  } else if (ch == kKeyDown && getmaxy() - 50 > shipy) {
    shipy = static_cast<float>(shipy + kStep);
  } else if (ch == kKeySpace && skott == 0) {
    skott = 1;
  }

  setcolor(1);
  setfillstyle(8, 9);
  rita_skepp();
}

}  // namespace kalvex
