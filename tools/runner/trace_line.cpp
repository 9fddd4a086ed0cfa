#include "tools/runner/trace_line.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/state.h"
#include "objects/explosions.h"
#include "objects/spawn.h"
#include "platform/seam/backend.h"
#include "player/input.h"
#include "view/starfield.h"
#include "view/swirl.h"

namespace kalvex::runner {

namespace {

void put(std::string& out, std::string_view s) { out.append(s); }

void put_int(std::string& out, long long v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void put_floats(std::string& out, const float* v, int n) {
  out += '[';
  for (int i = 0; i < n; ++i) {
    if (i) out += ',';
    append_float(out, v[i]);
  }
  out += ']';
}

void put_ints(std::string& out, const std::int16_t* v, int n) {
  out += '[';
  for (int i = 0; i < n; ++i) {
    if (i) out += ',';
    put_int(out, v[i]);
  }
  out += ']';
}

}  // namespace

namespace {

// The text of recently formatted floats, by their bits: most fields of a
// trace line hold the same values as on the line before.
struct FloatText {
  std::uint32_t bits = 0;
  std::uint8_t len = 0;  // 0: empty
  char text[19];
};
constexpr std::size_t kFloatTexts = 4096;
FloatText g_float_texts[kFloatTexts];

}  // namespace

void append_float(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // memcpy rather than std::bit_cast, which the web build's C++ library lacks.
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  FloatText& memo = g_float_texts[(bits * 2654435761u) >> 20];
  if (memo.len != 0 && memo.bits == bits) {
    out.append(memo.text, memo.len);
    return;
  }
  // to_chars with a precision formats exactly as printf's %.9g does, without
  // the cost of printf's format parsing.
  char buf[32];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general, 9);
  const auto n = static_cast<std::size_t>(r.ptr - buf);
#else
  // A standard library without floating-point to_chars (the WebAssembly
  // build's): printf gives the same digits.
  const auto n = static_cast<std::size_t>(std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v)));
#endif
  out.append(buf, n);
  if (n <= sizeof memo.text) {
    memo.bits = bits;
    memo.len = static_cast<std::uint8_t>(n);
    std::memcpy(memo.text, buf, n);
  }
}

namespace {

// The text of one part of the line kept with the bytes it was made from:
// when they are the same again, the text is copied rather than made anew.
template <class T>
class PartText {
 public:
  template <class Format>
  void put(std::string& out, const T& value, Format format) {
    if (known_ && std::memcmp(&value_, &value, sizeof(T)) == 0) {
      out.append(text_);
      return;
    }
    const std::size_t from = out.size();
    format(out);
    text_.assign(out, from, std::string::npos);
    std::memcpy(&value_, &value, sizeof(T));
    known_ = true;
  }

 private:
  T value_{};
  bool known_ = false;
  std::string text_;
};

}  // namespace

void append_trace_line(std::string& out, std::uint64_t frame, std::uint64_t tick, bool with_stars) {
  char buf[24];
  put(out, "{\"frame\":");
  out.append(buf, std::to_chars(buf, buf + sizeof buf, frame).ptr);
  put(out, ",\"tick\":");
  out.append(buf, std::to_chars(buf, buf + sizeof buf, tick).ptr);

  const struct {
    std::string_view key;
    long long value;
  } ints[] = {
      {",\"ch\":", ch},       {",\"c\":", static_cast<unsigned char>(c)},
      {",\"liv\":", liv},     {",\"kill\":", kill},
      {",\"start\":", start}, {",\"level\":", level},
      {",\"svart\":", svart},
  };
  for (const auto& f : ints) {
    put(out, f.key);
    put_int(out, f.value);
  }
  put(out, ",\"hast\":");
  append_float(out, hast);
  put(out, ",\"levelrakn\":");
  append_float(out, levelrakn);
  put(out, ",\"poang\":");
  append_float(out, poang);
  put(out, ",\"shipx\":");
  append_float(out, shipx);
  put(out, ",\"shipy\":");
  append_float(out, shipy);
  put(out, ",\"skott\":");
  put_int(out, skott);
  put(out, ",\"ballx\":");
  append_float(out, ballx);
  put(out, ",\"bally\":");
  append_float(out, bally);
  put(out, ",\"ballh\":");
  append_float(out, ballh);
  put(out, ",\"ballhv\":");
  put_int(out, ballhv);

  // The object table's parts, most of them as on the line before.
  static PartText<float[Meteor::kFields]> meteor_text[kSlots];
  static PartText<std::int16_t[kSlots]> farg_text;
  static PartText<float[kSlots]> stor_text;
  static PartText<std::int16_t[Blow::kPairs][2]> blow_text[kSlots];
  put(out, ",\"meteor\":[");
  for (int i = 0; i < kSlots; ++i) {
    if (i) out += ',';
    meteor_text[i].put(out, meteor[i], [i](std::string& o) { put_floats(o, meteor[i], Meteor::kFields); });
  }
  put(out, "],\"farg\":");
  farg_text.put(out, farg, [](std::string& o) { put_ints(o, farg, kSlots); });
  put(out, ",\"stor\":");
  stor_text.put(out, stor, [](std::string& o) { put_floats(o, stor, kSlots); });
  put(out, ",\"blow\":[");
  for (int i = 0; i < kSlots; ++i) {
    if (i) out += ',';
    blow_text[i].put(out, blow[i], [i](std::string& o) {
      o += '[';
      for (int k = 0; k < Blow::kPairs; ++k) {
        if (k) o += ',';
        put_ints(o, blow[i][k], 2);
      }
      o += ']';
    });
  }
  put(out, "],\"screen\":\"");
  static constexpr char kHex[] = "0123456789abcdef";
  // One hasher for the one screen: the rows that did not change since the
  // last line are not read again.
  static ScreenHasher hasher;
  const std::uint64_t h = hasher(plat::screen());
  for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(h >> shift) & 15];
  out += '"';

  if (with_stars) {
    put(out, ",\"star\":[");
    for (int i = 0; i < kStars; ++i) {
      if (i) out += ',';
      put_floats(out, star[i], Star::kFields);
    }
    out += ']';
  }
  out += '}';
}

}  // namespace kalvex::runner
