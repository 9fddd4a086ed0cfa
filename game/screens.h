// The intro, the Be-Ready step and the status line.
#pragma once

namespace kalvex {

void inledning();  // the intro, shown once at start-up
void starta();     // one Be-Ready frame
void ledtext();    // play-area frame, life icons, score and level text

}  // namespace kalvex
