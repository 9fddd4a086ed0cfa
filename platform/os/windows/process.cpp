// Helper processes on Windows: a copy of a running process (what fork makes
// on POSIX) does not exist there, so neither kind of helper is offered; the
// callers say so and go on without.
#include <io.h>

#include <cerrno>

#include "platform/os/system.h"

namespace kalvex::plat::os {

long start_helper(int (*)(int, int), int&, int&) {
  errno = ENOSYS;
  return -1;
}

int run_in_copy(int (*)(void*), void*) { return -1; }

long read_some(int fd, void* data, std::size_t n) {
  const unsigned chunk = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
  return ::_read(fd, data, chunk);
}

}  // namespace kalvex::plat::os
