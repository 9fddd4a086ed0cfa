// The four edge markers and the white sight cross.
#pragma once

namespace kalvex {

void rita_skepp();  // edge markers in the current colour and fill style
void shoots();      // the white cross of a live shot; leaves the colour at 15

}  // namespace kalvex
