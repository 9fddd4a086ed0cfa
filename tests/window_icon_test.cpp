// The window's icon: the same picture as the icon theme's 64 px icon, which
// the build draws with the game's own drawing code.
#if __has_include(<SDL.h>)
#define SDL_MAIN_HANDLED
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/os/png.h"
#include "platform/sdl/sdl_detail.h"

namespace kalvex::plat::sdl {
namespace {

TEST(WindowIcon, IsTheThemeIconOpaque) {
  Image theme;
  std::string error;
  ASSERT_TRUE(read_png(KALVEX_ICON_DIR "/icon-64.png", theme, error)) << error;
  ASSERT_TRUE(theme.indexed);

  SDL_Surface* icon = make_window_icon();
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(icon->w, theme.width);
  ASSERT_EQ(icon->h, theme.height);
  int drawn = 0;
  for (int y = 0; y < icon->h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(icon->pixels) +
                                                             static_cast<std::ptrdiff_t>(y) * icon->pitch);
    for (int x = 0; x < icon->w; ++x) {
      const std::uint32_t want = 0xFF000000u | theme.palette[theme.at(x, y)];
      ASSERT_EQ(row[x], want) << "at " << x << ", " << y;
      if (theme.at(x, y) != 0) ++drawn;
    }
  }
  SDL_FreeSurface(icon);
  // An attacker, not an empty square: its light red ball fills the centre.
  EXPECT_EQ(theme.palette[theme.at(32, 32)], 0xFF5555u);
  EXPECT_GT(drawn, 64 * 64 / 10);
}

}  // namespace
}  // namespace kalvex::plat::sdl
#endif
