#include "platform/web/keymap.h"

#include <array>

namespace kalvex::plat::web {
namespace {

struct Named {
  std::string_view key;
  Keystroke stroke;
};

constexpr Keystroke ext(std::uint8_t scan) { return Keystroke::extended(scan); }
constexpr Keystroke ch(std::uint8_t c) { return Keystroke::character(c); }

constexpr std::array kNamed = {
    Named{"ArrowUp", ext(kScanUp)},
    Named{"ArrowDown", ext(kScanDown)},
    Named{"ArrowLeft", ext(kScanLeft)},
    Named{"ArrowRight", ext(kScanRight)},
    Named{"Home", ext(kScanHome)},
    Named{"End", ext(kScanEnd)},
    Named{"PageUp", ext(kScanPgUp)},
    Named{"PageDown", ext(kScanPgDn)},
    Named{"Insert", ext(kScanInsert)},
    Named{"Delete", ext(kScanDelete)},
    Named{"F1", ext(kScanF1)},
    Named{"F2", ext(kScanF2)},
    Named{"F3", ext(kScanF3)},
    Named{"F4", ext(kScanF4)},
    Named{"F5", ext(kScanF5)},
    Named{"F6", ext(kScanF6)},
    Named{"F7", ext(kScanF7)},
    Named{"F8", ext(kScanF8)},
    Named{"F9", ext(kScanF9)},
    Named{"F10", ext(kScanF10)},
    Named{"Enter", ch(13)},
    Named{"Escape", ch(27)},
    Named{"Backspace", ch(8)},
    Named{"Tab", ch(9)},
};

}  // namespace

KeyResult map_key(std::string_view key, Modifiers mods) {
  if (mods.meta) return {};
  if (mods.alt) {
    if (key == "Enter") return {KeyAction::kToggleFullscreen, {}};
    return {};
  }
  if (key == "PrintScreen") return {KeyAction::kScreenshot, {}};
  if (key.size() == 1) {
    const auto c = static_cast<unsigned char>(key[0]);
    if (c < 32 || c > 126) return {};
    if (mods.ctrl) {
      if (c >= 'a' && c <= 'z') return {KeyAction::kStroke, ch(static_cast<std::uint8_t>(c - 'a' + 1))};
      if (c >= 'A' && c <= 'Z') return {KeyAction::kStroke, ch(static_cast<std::uint8_t>(c - 'A' + 1))};
      return {};
    }
    return {KeyAction::kStroke, ch(c)};
  }
  if (mods.ctrl) return {};
  if (key == "Tab" && mods.shift) return {KeyAction::kStroke, ext(15)};
  for (const Named& n : kNamed) {
    if (n.key == key) return {KeyAction::kStroke, n.stroke};
  }
  return {};
}

}  // namespace kalvex::plat::web
