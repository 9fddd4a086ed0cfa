// The intro, the Be-Ready step and the status line.
#pragma once

namespace kalvex {

void inledning();  // the intro, shown once at start-up
void starta();     // one Be-Ready frame
void ledtext();    // play-area frame, life icons, score and level text

// The play area's frame: three nested rectangles below the top text row, the
// outer and the inner one in `edge`, the middle one in `middle`.
void play_area_frame(int edge, int middle);

}  // namespace kalvex
