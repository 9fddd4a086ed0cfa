// The console, timing and random services the game takes from its platform:
// keyboard polling, the command line of the keyboard-rate request, waits, the
// full-screen fill, console text on the graphics screen and the generator.
#pragma once

#include <cstdint>

namespace kalvex {

// Non-zero while a keystroke is waiting; does not take it.
int kbhit();
// Takes one key and returns its code; a key without a character gives 0 and
// then its scan code. Waits for a key when none is waiting.
int getch();

// Understands one request, "mode con rate = R delay D", which sets the
// keyboard's repeat rate and delay; returns 0 for it. Anything else is not
// run (there is no command processor here) and returns -1.
int system(const char* command);

// Waits ms milliseconds; the picture drawn so far is shown.
void delay(unsigned ms);
// Waits for the next vertical retrace of the 60 Hz display, or returns at once
// while one is in progress; the picture drawn so far is shown.
void vsync();
// Fills the whole screen with colour farg.
void cls(int farg);

// Console text: the cursor's column and row, both from 1, in cells of 8 x 16
// pixels on the graphics screen.
void gotoxy(int x, int y);
// Formatted console output at the cursor, which moves on.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The generator: state = state * 22695477 + 1 (mod 2^32), rand() = bits 16..30.
int rand();
void srand(std::uint32_t seed);
// Seeds from the clock (the window) or from the run's seed (headless).
void randomize();
// (rand() * n) / 32768 in 32-bit arithmetic: 0 .. n - 1, and 0 for n = 0.
int random(int n);

// The console's own state as a program starts: the cursor at the top left,
// the generator at 1, the keyboard buffer empty and no key repeating at the
// start-up rate. For a run of the game after another in one process.
void reset_console();

// The console's own variables (the cursor and the generator), as they stand
// and put back, for the port's snapshots.
struct ConsoleState {
  int col = 0;
  int row = 0;
  std::uint32_t rand_state = 1;
};
ConsoleState console_state();
void set_console_state(const ConsoleState& s);

}  // namespace kalvex
