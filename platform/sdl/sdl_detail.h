// The windowed backend's pure pieces, kept apart from the window so that they
// can be tested without a display: the key table, the picture's placement in
// the window and the conversion of the indexed screen into window pixels.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include <string>
#include <string_view>

#include "platform/sdl/sdl_backend.h"
#include "platform/seam/bindings.h"
#include "platform/seam/keyboard.h"

namespace kalvex::plat::sdl {

// What a key press does.
enum class KeyAction : std::uint8_t {
  kNone,    // nothing (a modifier, an unmapped key or combination)
  kStroke,  // delivers `stroke` to the key buffer
  kPort,    // one of the port's own keys, `port`: never a key of the game
};

struct KeyResult {
  KeyAction action = KeyAction::kNone;
  Keystroke stroke{};
  Action port = Action::kCount;
};

// Maps a key press (its SDL key code and the modifier state at the press) to
// a keystroke as a PC keyboard with a US layout gives it: characters with
// Shift and Caps Lock applied, Ctrl+letter as 1..26, navigation and function
// keys as extended keys, the keypad by its Num Lock state (Shift inverts it).
// Alt with any key types nothing.
KeyResult map_key(SDL_Keycode key, std::uint16_t mod);

// The canon of an SDL key name ("a" and "A" are one key): SDL's own name for
// the key, case-folded; empty for a name SDL does not know.
std::string key_canon(std::string_view name);

// The key bindings in force, resolved to SDL key codes: what a key press does.
class KeyBindings {
 public:
  KeyBindings() { set(Bindings::defaults()); }
  // Takes the bindings; false with the first problem (an unknown key, a key
  // given twice), and then the old ones stay.
  bool set(const Bindings& b, std::string* error = nullptr);
  // A key bound to a game key types that game key's keystroke when pressed
  // with the modifiers of its binding (Shift not held); one bound to a port
  // key gives the port action, and an unprefixed one also does with Ctrl or
  // Alt held where the key types nothing then. Every other press types what
  // map_key gives.
  // While a recording plays, the controls of a replay come first; at any
  // other time they are not there.
  KeyResult map(SDL_Keycode key, std::uint16_t mod) const;
  void set_replaying(bool on) { replaying_ = on; }

 private:
  bool replaying_ = false;
  struct Entry {
    SDL_Keycode key;
    bool ctrl, alt;
    Action action;
  };
  std::vector<Entry> entries_;
};

// Where the screen's picture goes in a window: the largest rectangle of the
// screen's aspect ratio that fits, centred; the rest is border. With `whole`
// the picture is a whole multiple of the screen (crisp pixels, wider
// borders) whenever 1x fits.
struct Placement {
  int x = 0, y = 0, w = 0, h = 0;
};
Placement place(int src_w, int src_h, int dst_w, int dst_h, bool whole = false);

// The largest window scale a user can ask for.
inline constexpr int kMaxScale = kMaxWindowScale;

// The window's scale: the largest whole number (1..kMaxScale) whose window,
// with room for decorations, fits the usable area of the display; 1 when
// none does.
int window_scale(int src_w, int src_h, int usable_w, int usable_h);

// Where a window of w x h opens in a display's usable area: centred, but
// never with its top (and the title bar above it) or left edge outside.
Placement window_spot(int w, int h, const Placement& usable);

// Whether a remembered window place lies inside a usable area.
bool place_fits(const WindowPlace& place, const Placement& usable);

// Scaling of an indexed picture into 32-bit pixels through a 16-entry colour
// table, into the placement's rectangle of a destination: nearest neighbour,
// or sharp. Sharp draws each source pixel as an area of whole destination
// pixels, as if the picture were first scaled by the largest whole factor
// that fits (per axis) and that then bilinearly to the placement: a
// destination pixel shows one source pixel, or, on the edge between two
// neighbours, a blend of them, so every row and column comes out the same
// size to within a pixel and no colour bleeds inside a source pixel. Where
// the placement is a whole multiple, or smaller than the picture, sharp is
// nearest neighbour.
class Scaler {
 public:
  void configure(int src_w, int src_h, const Placement& p, bool sharp = false);
  const Placement& placement() const { return p_; }
  // Whether the sharp tables are in use (a sharp scaling of a fraction).
  bool blends() const { return sharp_; }
  // Writes the picture `src` (src_w x src_h bytes). With `shown` (the picture
  // the destination holds now) only the pixels that differ from it are
  // written. Returns the destination rectangle written (w or h 0: nothing).
  // With `changed`, also sets it to destination rectangles that together
  // cover every pixel written, hugging the changes: what a display needs to
  // be sent.
  Placement draw(const std::uint8_t* src, const std::uint8_t* shown, const std::array<std::uint32_t, 16>& lut,
                 std::uint8_t* dst, int dst_pitch, std::vector<Placement>* changed = nullptr) const;
  // The source pixels whose destination pixels meet a destination rectangle.
  Placement to_source(const Placement& window) const;

  // One axis of a sharp scaling: destination index d shows source index
  // src[d] blended with src[d] + 1 by weight[d] / 256 (0: src[d] alone).
  struct Axis {
    std::vector<int> src;
    std::vector<int> weight;
  };
  static Axis sharp_axis(int n, int d);

 private:
  Placement draw_sharp(const std::uint8_t* src, const std::uint8_t* shown,
                       const std::array<std::uint32_t, 16>& lut, std::uint8_t* dst, int dst_pitch,
                       std::vector<Placement>* changed) const;
  // Destination rows [r0, r1) and columns [c0, c1) (of the placement) drawn
  // sharp from the whole source.
  void sharp_rect(const std::uint8_t* src, const std::array<std::uint32_t, 16>& lut, std::uint8_t* dst,
                  int dst_pitch, int r0, int r1, int c0, int c1) const;

  int src_w_ = 0, src_h_ = 0;
  Placement p_{};
  bool sharp_ = false;
  // Source column (row) i covers destination columns (rows) [first[i], first[i + 1])
  // of the placement; empty when the picture is shrunk.
  std::vector<int> first_col_;
  std::vector<int> first_row_;
  // The destination columns (rows) [lo[i], hi[i]) of the placement that
  // show source column (row) i, alone or in a blend.
  std::vector<int> lo_col_, hi_col_, lo_row_, hi_row_;
  Axis cols_, rows_;  // the sharp tables
  // Source pixels x..x+w-1, y..y+h-1 as a destination rectangle.
  Placement to_window(int x, int y, int w, int h) const;
};

// The box of an on-screen message of `length` characters over a picture
// placed at `picture` (of a screen src_w wide): in its lower left corner, the
// 8 x 8 font at the picture's whole scale (at least 1), a margin of half a
// character around the text; as many characters as fit the picture's width.
struct MessageBox {
  Placement box;      // window pixels
  int scale = 1;      // window pixels per font pixel
  std::size_t chars;  // characters that fit
};
MessageBox message_box(const Placement& picture, int src_w, std::size_t length);
// Darkens the box's pixels to a quarter and draws the text's first
// box.chars characters in `ink`. Works on any 32-bit format of 8-bit channels.
void draw_message(std::uint8_t* dst, int dst_pitch, const MessageBox& box, std::string_view text,
                  std::uint32_t ink);

// Puts a filter in front of Xlib's error handler that drops the harmless
// BadWindow of a message to a window that is already gone, and ends the
// program with one line and status 0 when the connection to the X server is
// lost (see x11_errors.cpp). Call before SDL starts; later calls do nothing.
void filter_x11_errors();
// Whether the X server reported an error since then (the window destroyed
// from outside, say): the game ends as for a close request.
bool x11_failed();

// The window's icon as a new ARGB surface (the caller frees it), or nullptr
// when SDL has no memory for it; set_window_icon gives it to a window.
SDL_Surface* make_window_icon();
void set_window_icon(SDL_Window* window);

// Whether the window's display has a window manager that can make a window
// fullscreen. Always true for a video driver other than X11.
bool has_window_manager(SDL_Window* window);

// The window's fullscreen state: desktop fullscreen through SDL, or, where no
// window manager would do it, the window moved and sized to cover its display.
class Fullscreen {
 public:
  void set(SDL_Window* window, bool on);
  bool on() const { return on_; }

 private:
  bool on_ = false;
  bool own_ = false;  // done by the window itself
  SDL_Rect saved_{};  // the window's place and size before
};

// Fills a rectangle of 32-bit pixels with one value.
void fill_rect(std::uint8_t* dst, int dst_pitch, int x, int y, int w, int h, std::uint32_t v);

}  // namespace kalvex::plat::sdl
