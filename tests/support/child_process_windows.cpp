/*
 * Joins the arguments into one quoted UTF-16 command line, starts the child on it with inheritable
 * file handles as its standard streams, and waits once with a timeout. Paths and arguments are
 * taken as UTF-8 and widened on the way to Win32. The parent closes its own copies of the stream
 * handles whether or not the start succeeded, so that they do not hold the files open.
 */
#include <windows.h>

#include <random>
#include <string>
#include <system_error>

#include "tests/support/child_process.h"

namespace kalvex::test {

namespace {

// The first call only measures, the second fills. The length is passed explicitly, so no
// terminator is counted; an empty string measures 0 and stays empty.
std::wstring wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// One argument quoted for the command line as the C runtime splits it:
// backslashes are literal except before a double quote.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument must take the quoted path, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Before a double quote the backslashes are doubled and one more escapes the quote: after one
    // backslash, three are written and then the quote.
    line.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    line += c;
  }
  // The closing quote follows, so trailing backslashes are doubled: one at the end becomes two.
  line.append(2 * slashes, L'\\');
  line += L'"';
}

HANDLE open_for_child(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};  // inherited by the child
  return CreateFileW(wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::filesystem::path make_temp_folder(const std::filesystem::path& parent, const std::string& prefix,
                                       std::string& error) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto p =
        parent / (prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(random() % 1000000));
    std::error_code ec;
    // False without an error means the folder already exists: another number is tried.
    if (std::filesystem::create_directory(p, ec)) return p;
    if (ec) {
      error = ec.message();
      return {};
    }
  }
  error = "no free name";
  return {};
}

const char* empty_input() { return "NUL"; }

std::string as_text(std::string written) {
  std::string text;
  text.reserve(written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    // Drops a CR only when an LF follows; a lone or final CR stays.
    if (written[i] != '\r' || i + 1 >= written.size() || written[i + 1] != '\n') text += written[i];
  }
  return text;
}

ChildRun run_child(const std::vector<std::string>& argv, const std::string& in, const std::string& out,
                   const std::string& err, std::chrono::milliseconds timeout) {
  ChildRun run;
  std::wstring line;
  for (const auto& a : argv) {
    if (!line.empty()) line += L' ';
    append_quoted(line, wide(a));
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = open_for_child(in, false);
  si.hStdOutput = open_for_child(out, true);
  si.hStdError = open_for_child(err, true);
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  // Read at once, since CloseHandle below may overwrite it.
  const DWORD start_error = GetLastError();
  for (HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (!ok) {
    run.error = std::system_category().message(static_cast<int>(start_error));
    return run;
  }
  CloseHandle(pi.hThread);
  if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout.count())) == WAIT_TIMEOUT) {
    TerminateProcess(pi.hProcess, 1);
    // TerminateProcess returns without waiting for the process to end; this waits.
    WaitForSingleObject(pi.hProcess, INFINITE);
    run.timed_out = true;
  } else {
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    // An exception or Ctrl+C ends a process with an NTSTATUS error code.
    run.status = code >= 0xC0000000u ? -1 : static_cast<int>(code);
  }
  CloseHandle(pi.hProcess);
  return run;
}

}  // namespace kalvex::test
