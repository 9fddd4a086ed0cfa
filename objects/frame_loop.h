// One action frame of the object loop.
#pragma once

namespace kalvex {

void meteorer();

}  // namespace kalvex
