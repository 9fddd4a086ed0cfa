// The web backend: the game on a page in the browser. The picture goes to a
// canvas, keys come from the page's key events, waits sleep through the
// browser's event loop (the program is built with ASYNCIFY, so the game's
// blocking loop runs unchanged). Only platform/web/ sees the browser.
#pragma once

#include <memory>

#include "platform/seam/backend.h"

namespace kalvex::plat {

// `fast`: waits do not sleep (a replay played at full speed); control still
// goes back to the browser every few milliseconds.
std::unique_ptr<Backend> make_web_backend(int width, int height, bool fast);

}  // namespace kalvex::plat
