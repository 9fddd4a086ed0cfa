// kalvex: the game in a desktop window.

#include <cstdio>
#include <cstring>

#include "game/state.h"
#include "platform/backend.h"
#include "platform/sdl/sdl_backend.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
      std::printf(
          "usage: kalvex\n"
          "Arrows steer, space fires, Enter pauses, 0 ends the game.\n"
          "Alt+Enter or F11 toggles fullscreen. For scripted runs see kalvex-headless.\n");
      return 0;
    }
    std::fprintf(stderr, "kalvex: unexpected argument '%s' (the game takes none; try --help)\n", argv[1]);
    return 2;
  }
  auto backend = kalvex::plat::make_sdl_backend();
  kalvex::plat::set_backend(backend.get());
  int status = 0;
  try {
    kalvex::main();
  } catch (const kalvex::plat::RunEnded& e) {
    status = e.status;
  }
  backend->close();
  return status;
}
