// Ship loss and the restart that follows it.
#pragma once

namespace kalvex {

void kill_ship();  // the player is hit: one ship less, kill = 2
void rita_kill();  // next frame: respawn every slot and start a Be-Ready phase

}  // namespace kalvex
