// Every global that decides the game's future back at its program-start
// value, so that a run of the game after another in one process (a test, a
// fuzzer's input, going back in time by running the game again from its
// start) runs exactly as the first run of the program does.
#pragma once

namespace kalvex {

// The game's globals and tables to zero, and the console (cursor, generator,
// keyboard buffer, key repeat) as the program starts. The screen and the
// drawing state are set by graphics start-up, the first thing a run does.
void cold_start();

}  // namespace kalvex
