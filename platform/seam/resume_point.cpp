#include "platform/seam/resume_point.h"

#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define KALVEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALVEX_ASAN 1
#endif
#endif
#if defined(KALVEX_ASAN)
#include <sanitizer/asan_interface.h>

// A resumable run keeps its frames on the thread's own stack, between the
// capture point and the run's base. The sanitizer's check of stack use after
// return moves frames to a heap of its own, out of that range, so a copy of
// the stack would not hold them: it is turned off in sanitizer builds (newer
// sanitizer runtimes turn it on by default).
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "detect_stack_use_after_return=0";
}
#endif

namespace kalvex::plat {

#if defined(__EMSCRIPTEN__)

bool can_resume() { return false; }
void run_resumable(void (*body)(), const ResumePoint* from) {
  if (from) throw std::logic_error("resume: not in this build");
  body();
}
bool capture(ResumePoint&) { return false; }
bool in_resumable_run() { return false; }

#else

namespace {

// The stack address under which a run keeps its frames; 0 outside a run.
std::uintptr_t g_base = 0;

// Word copies that the sanitizer does not look at: the stack holds the
// poisoned gaps it keeps between locals. (Volatile, so that the compiler
// does not make a call of memcpy of it, which the sanitizer would check.)
__attribute__((no_sanitize_address, noinline)) void copy_words(volatile std::uintptr_t* dst,
                                                               const volatile std::uintptr_t* src,
                                                               std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}

}  // namespace

bool can_resume() { return true; }
bool in_resumable_run() { return g_base != 0; }

namespace {

// Copies the stack from below the frame of capture() up to the base.
__attribute__((noinline)) void keep_stack(ResumePoint& p) {
  volatile char here = 0;
  const auto low = reinterpret_cast<std::uintptr_t>(&here) & ~std::uintptr_t{15};
  const std::size_t n = (g_base - low) / sizeof(std::uintptr_t);
  p.stack.resize(n);
  p.low = low;
  p.base = g_base;
  copy_words(p.stack.data(), reinterpret_cast<const volatile std::uintptr_t*>(low), n);
}

}  // namespace

__attribute__((noinline)) bool capture(ResumePoint& p) {
  if (g_base == 0) throw std::logic_error("capture: not in a resumable run");
  // __builtin_setjmp keeps the frame and stack pointers and the place to
  // come back to; the callee-saved registers are saved in this frame, which
  // the copy keeps.
  if (__builtin_setjmp(p.jump) != 0) return true;
  keep_stack(p);
  return false;
}

namespace {

// Writes the kept stack back and jumps into the capture. Runs below the
// kept stack (see resume_below).
[[noreturn]] __attribute__((noinline)) void put_back(const ResumePoint& p) {
#if defined(KALVEX_ASAN)
  // The gaps the sanitizer poisoned are those of the frames there now, not
  // of the frames put back: the whole stack from here up counts as
  // unpoisoned, as after a longjmp.
  __asan_handle_no_return();
#endif
  copy_words(reinterpret_cast<volatile std::uintptr_t*>(p.low), p.stack.data(), p.stack.size());
  __builtin_longjmp(const_cast<void**>(p.jump), 1);
}

// Moves the stack pointer below the kept stack before writing it back, so
// that the writing frame is not among those overwritten.
[[noreturn]] __attribute__((noinline)) void resume_below(const ResumePoint& p) {
  volatile char here = 0;
  const auto at = reinterpret_cast<std::uintptr_t>(&here);
  constexpr std::uintptr_t kMargin = 4096;
  if (at + kMargin > p.low) {
    volatile char* pad = static_cast<volatile char*>(__builtin_alloca(at + kMargin - p.low + kMargin));
    pad[0] = 0;
  }
  put_back(p);
}

}  // namespace

__attribute__((noinline)) void run_resumable(void (*body)(), const ResumePoint* from) {
  volatile char base = 0;
  const auto at = reinterpret_cast<std::uintptr_t>(&base) & ~std::uintptr_t{15};
  if (from != nullptr && (from->empty() || from->base != at)) {
    throw std::logic_error("resume: not the run's base");
  }
  struct Leave {
    ~Leave() { g_base = 0; }
  } leave;
  g_base = at;
  if (from != nullptr) {
    resume_below(*from);
  } else {
    body();
  }
}

#endif

}  // namespace kalvex::plat
