/*
 * Implements the key, timing, text and random calls on top of the platform layer's backend, key
 * buffer, ticker and screen surface. Keyboard polling and delays both report to the ticker with
 * the backend's clock. Text goes cell by cell straight onto the graphics surface at a cursor kept
 * here, and that cursor and the generator state are what a snapshot saves.
 */
#include "platform/dos/console.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/draw/raster.h"
#include "platform/seam/backend.h"
#include "platform/seam/keyboard.h"
#include "platform/seam/ticker.h"

namespace kalvex {

namespace {

// Console text on the graphics screen: 80 columns of 8 x 16 cells.
constexpr int kColumns = 80;
constexpr int kCellHeight = 16;
constexpr int kConsoleColor = 15;  // white on black
int g_col = 0;                     // from 0
int g_row = 0;

std::uint32_t g_rand_state = 1;

}  // namespace

int kbhit() {
  plat::Backend& b = plat::backend();
  b.poll();
  const bool found = plat::keys().waiting();
  const bool idle = plat::ticker().polled(found, b.now_ms());
  b.polled(found, idle);
  return found ? 1 : 0;
}

int getch() {
  // The empty body is enough: each kbhit() polls the backend anew, and a key already waiting
  // passes straight through.
  while (!kbhit()) {
  }
  return plat::keys().take();
}

int system(const char* command) {
  plat::TypematicRate rate;
  if (!plat::parse_mode_con(command, rate)) return -1;
  plat::typematic().set_rate(rate);
  return 0;
}

void delay(unsigned ms) {
  plat::Backend& b = plat::backend();
  b.wait(ms);
  plat::ticker().waited(ms, b.now_ms());
}

void vsync() { plat::backend().retrace(); }

void cls(int farg) { plat::screen().fill(farg); }

void gotoxy(int x, int y) {
  // Whole cells only: 480 lines give 30 rows, 350 give 21.
  const int rows = plat::screen().height / kCellHeight;
  if (x < 1 || x > kColumns || y < 1 || y > rows) return;  // outside the console: ignored
  g_col = x - 1;
  g_row = y - 1;
}

int printf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Text past 511 characters is cut, yet n is still the full formatted length and is what gets
  // returned.
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return n;
  plat::Surface& s = plat::screen();
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      g_col = 0;
      ++g_row;
      continue;
    }
    if (*p == '\r') {
      g_col = 0;
      continue;
    }
    plat::draw_cell(s, g_col, g_row, static_cast<unsigned char>(*p), kConsoleColor, 0);
    // Column 79 is the last cell; the next character starts the following row.
    if (++g_col == kColumns) {
      g_col = 0;
      ++g_row;
    }
  }
  return n;
}

int rand() {
  g_rand_state = g_rand_state * 22695477u + 1u;
  return static_cast<int>((g_rand_state >> 16) & 0x7FFFu);
}

void srand(std::uint32_t seed) { g_rand_state = seed; }

void randomize() { srand(plat::run_seed()); }

int random(int n) {
  // The product is formed in 32-bit signed arithmetic (wrapping, as the
  // original's did), the division truncating toward zero.
  const auto product =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(rand()) * static_cast<std::uint32_t>(n));
  // rand() tops out at 32767, so random(6) reaches at most 196602 / 32768 = 5.
  return product / 32768;
}

ConsoleState console_state() { return {g_col, g_row, g_rand_state}; }

void set_console_state(const ConsoleState& s) {
  g_col = s.col;
  g_row = s.row;
  g_rand_state = s.rand_state;
}

void reset_console() {
  g_col = 0;
  g_row = 0;
  g_rand_state = 1;
  plat::keys().clear();
  plat::typematic() = plat::Typematic{};
}

}  // namespace kalvex
