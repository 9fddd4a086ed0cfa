// Standard streams and the console on Windows.
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/os/end_signals.h"
#include "platform/os/system.h"

namespace kalvex::plat::os {

const char* program_name() {
  static const std::string name = [] {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring base(path, n);
    base = base.substr(base.find_last_of(L"\\/") + 1);
    if (base.size() > 4 && _wcsicmp(base.c_str() + base.size() - 4, L".exe") == 0)
      base.resize(base.size() - 4);
    std::string out(static_cast<std::size_t>(
                        WideCharToMultiByte(CP_UTF8, 0, base.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                    '\0');
    WideCharToMultiByte(CP_UTF8, 0, base.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr,
                        nullptr);
    if (!out.empty()) out.pop_back();
    return out.empty() ? std::string("kalvex") : out;
  }();
  return name.c_str();
}

namespace {

// Whether a standard handle leads somewhere: a file, a pipe or a console
// given by whoever started the program.
bool connected(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attach_console() {
  const bool out = connected(STD_OUTPUT_HANDLE), err = connected(STD_ERROR_HANDLE);
  if (out && err) return;                             // both redirected (or a console already)
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from the desktop
  if (!out && std::freopen("CONOUT$", "w", stdout) != nullptr) std::setvbuf(stdout, nullptr, _IOLBF, 4096);
  if (!err && std::freopen("CONOUT$", "w", stderr) != nullptr) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

void set_binary(std::FILE* f) {
  std::fflush(f);
  ::_setmode(::_fileno(f), _O_BINARY);
}

// A console, not just any character device (_isatty says yes to NUL too).
bool is_terminal(std::FILE* f) {
  DWORD mode = 0;
  return GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(f))), &mode) != 0;
}

int mute_stderr() {
  std::fflush(stderr);
  const int saved = ::_dup(::_fileno(stderr));
  const int null_fd = ::_open(null_device(), _O_WRONLY | _O_NOINHERIT);
  if (null_fd >= 0) {
    ::_dup2(null_fd, ::_fileno(stderr));
    ::_close(null_fd);
  }
  return saved;
}

void restore_stderr(int saved) {
  if (saved < 0) return;
  std::fflush(stderr);
  ::_dup2(saved, ::_fileno(stderr));
  ::_close(saved);
}

void wait_console_key() {
  // Only a console of our own: input from a pipe or a file, or a program
  // without a console, never waits.
  if (!is_terminal(stdin)) return;
  // _getch reads the console raw and changes no setting of it, so there is
  // nothing to put back; Ctrl+C meanwhile ends the program with status 1.
  end_signals::install(1, 0);
  const int c = ::_getch();
  if (c == 0 || c == 0xE0) ::_getch();  // the second half of an extended key
  end_signals::restore();
}

}  // namespace kalvex::plat::os
