// Between the POSIX end signals and the console: the terminal settings the
// signal watchdog puts back before it ends the process.
#pragma once

#include <termios.h>

namespace kalvex::plat::end_signals {

// Settings of standard input's terminal to restore before the watchdog ends
// the process, or null for none. The settings must outlive the call.
void keep_terminal(const termios* saved);

}  // namespace kalvex::plat::end_signals
