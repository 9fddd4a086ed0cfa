// Between the Windows halves: Windows error codes as errno values, so that
// messages read alike on every system.
#pragma once

namespace kalvex::plat::os {

// The errno value closest to a GetLastError() code.
int errno_of(unsigned long win_error);

}  // namespace kalvex::plat::os
