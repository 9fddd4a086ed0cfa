// The intro, the Be-Ready step and the status line.

#include "game/screens.h"

#include "game/shared.h"
#include "game/state.h"
#include "platform/dos/console.h"
#include "platform/dos/graphics.h"
#include "player/input.h"
#include "player/sight.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex {

namespace {

void backdrop_frame() {
  ball();
  stars();
}

}  // namespace

// 150 frames of stars, the middle 50 with the title; no keys are read and the
// frames are paced by the delay alone.
void inledning() {
  for (int f = 0; f < 50; ++f) {
    backdrop_frame();
    delay(40);
  }
  for (int f = 0; f < 50; ++f) {
    backdrop_frame();
    setcolor(15);
    outtextxy(cx(), cy() - 50, "***KALVEX***");
    outtextxy(cx(), cy(), "Into The Swirl Of Stars");
    delay(40);
  }
  cls(0);
  for (int f = 0; f < 50; ++f) {
    backdrop_frame();
    delay(40);
  }
}

// One Be-Ready frame: the sight back at the centre with its markers and
// "Be Ready"; the 29th frame opens the level gate, clears the screen and
// hands over to the action.
void starta() {
  setcolor(0);
  setfillstyle(1, 0);
  rita_skepp();
  start = static_cast<std::int16_t>(start + 1);
  shipx = static_cast<float>(cx());
  shipy = static_cast<float>(cy());
  setcolor(15);
  outtextxy(cx(), cy(), "Be Ready");
  setcolor(1);
  setfillstyle(8, 9);
  rita_skepp();
  if (start > 29) {
    hast = static_cast<float>(hast + 60.0);
    cls(0);
    ledtext();
    start = 0;
  }
}

void play_area_frame(int edge, int middle) {
  const int w = getmaxx();
  const int h = getmaxy();
  setcolor(edge);
  rectangle(0, 16, w, h);
  rectangle(2, 18, w - 2, h - 2);
  setcolor(middle);
  rectangle(1, 17, w - 1, h - 1);
}

// The play-area frame, one icon per ship in reserve (new random shapes at
// every call) and the score and level text on the top row.
void ledtext() {
  setbkcolor(0);
  play_area_frame(1, 9);
  for (int i = 0; i < liv; ++i) {
    setcolor(1);
    // Four draws an icon, in this order.
    const int pattern = random(3) + 1;
    const int yr = random(3) + 1;
    const int xr = random(3) + 1;
    const int y = random(3) + 5;
    setfillstyle(pattern, 9);
    fillellipse(30 + 10 * i, y, xr, yr);
  }
  gotoxy(18, 1);
  printf("  Score:%6.0f    ***KALVEX***      Level:%3d  ", static_cast<double>(poang), level / 2);
}

}  // namespace kalvex
