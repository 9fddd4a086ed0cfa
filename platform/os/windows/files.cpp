// Files on Windows. Paths are UTF-8: the programs run with UTF-8 as their
// code page (their manifest says so), so the narrow calls take them as they
// are.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/os/system.h"
#include "platform/os/windows/errors.h"

namespace kalvex::plat::os {

int errno_of(unsigned long win_error) {
  switch (win_error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    default:
      return EIO;
  }
}

PathKind path_kind(const std::string& path, bool follow_links) {
  // Opened for no access at all: enough to ask what it is, and it works on
  // folders (backup semantics) and devices such as NUL alike.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return PathKind::missing;
  PathKind kind = PathKind::other;
  if (GetFileType(h) == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info)) {
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        kind = PathKind::other;
      } else if (!follow_links && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        kind = PathKind::link;
      } else {
        kind = PathKind::regular;
      }
    }
  }
  CloseHandle(h);
  return kind;
}

// Windows follows a link when the file is opened and replaces the link
// itself when a file is moved onto it; links are rare there, and left as
// they are.
std::string resolve_links(const std::string& path) { return path; }

std::size_t last_separator(std::string_view path) { return path.find_last_of("/\\"); }

bool backslash_separates() { return true; }

std::string in_folder(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
  return path.append(name);
}

const char* null_device() { return "NUL"; }

std::FILE* create_unique_file(std::string& name) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  if (name.size() < 6) {
    errno = EINVAL;
    return nullptr;
  }
  // Different in every process and every call; uniqueness comes from the
  // exclusive creation, the mixing only makes clashes rare.
  static unsigned long long state =
      GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    unsigned long long bits = state >> 16;
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) {
      name[i] = kChars[bits % 36];
      bits /= 36;
    }
    const int fd = ::_open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* f = ::_fdopen(fd, "wb");
    if (!f) {
      const int err = errno;
      ::_close(fd);
      ::_unlink(name.c_str());
      errno = err;
    }
    return f;
  }
  errno = EEXIST;
  return nullptr;
}

// A new file takes the permissions of its folder on Windows already.
int give_created_mode(std::FILE*) { return 0; }

namespace {

// Moves `from` onto `to` (write-through: the move is on the disk when the
// call returns). A name that another process holds open without sharing its
// deletion, or is moving a file onto at the same moment, refuses the move
// for a while: a second writer of the same name, a virus scanner or a
// search indexer looking at a file just written. Such a refusal is tried
// again for about half a second before it counts. 0 or an errno value.
int move_file(const std::string& from, const std::string& to, DWORD flags) {
  DWORD wait_ms = 1;
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return 0;
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 12)
      return errno_of(error);
    Sleep(wait_ms);
    wait_ms = wait_ms < 64 ? wait_ms * 2 : wait_ms;
  }
}

}  // namespace

int replace_file(const std::string& from, const std::string& to) {
  return move_file(from, to, MOVEFILE_REPLACE_EXISTING);
}

int remove_file(const std::string& path) { return ::_unlink(path.c_str()) == 0 ? 0 : errno; }

int open_for_writing(const std::string& path, OpenMode mode) {
  const int flags =
      _O_WRONLY | _O_BINARY | _O_NOINHERIT | (mode == OpenMode::create_new ? _O_CREAT | _O_EXCL : _O_TRUNC);
  return ::_open(path.c_str(), flags, _S_IREAD | _S_IWRITE);
}

long write_some(int fd, const void* data, std::size_t n) {
  const unsigned chunk = n > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n);
  return ::_write(fd, data, chunk);
}

int write_all(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const long w = write_some(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : EIO;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

int sync_file(int fd) {
  if (::_commit(fd) == 0) return 0;
  // A pipe or a device (NUL) cannot be flushed to a disk.
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return GetFileType(h) != FILE_TYPE_DISK ? EINVAL : errno;
}

int close_file(int fd) { return ::_close(fd) == 0 ? 0 : errno; }

int cut_file(int fd, std::uint64_t size) {
  return ::_chsize_s(fd, static_cast<long long>(size)) == 0 ? 0 : errno;
}

int publish_new_file(const std::string& temp, const std::string& name) {
  // Without MOVEFILE_REPLACE_EXISTING a move onto an existing name fails
  // and changes nothing.
  return move_file(temp, name, 0);
}

namespace {

FileId id_of(HANDLE h) {
  FileId id;
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_PIPE) {
    id.valid = true;
    id.pipe = true;
    id.inode = reinterpret_cast<std::uintptr_t>(h);  // a pipe has no number on a volume
    return id;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) {
    id.valid = type != FILE_TYPE_UNKNOWN;  // a device such as NUL or a console
    return id;
  }
  id.device = info.dwVolumeSerialNumber;
  id.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.valid = true;
  id.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  id.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return id;
}

}  // namespace

FileId file_id(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  const FileId id = id_of(h);
  CloseHandle(h);
  return id;
}

FileId file_id(int fd) {
  const auto h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return h == INVALID_HANDLE_VALUE ? FileId{} : id_of(h);
}

// A name of up to 255 characters fits every folder of the usual file
// systems (NTFS, FAT32 with long names, exFAT).
bool name_fits(const std::string&, std::size_t length) { return length <= 255; }

// Windows' anonymous pipes have no mode that does not wait; a write the
// reader never takes is left to the watchdog.
void stop_waiting_on_pipe(int) {}

int cut_and_seek(int fd, std::uint64_t length) {
  if (const int err = cut_file(fd, length); err != 0) return err;
  return ::_lseeki64(fd, static_cast<long long>(length), SEEK_SET) == static_cast<long long>(length) ? 0
                                                                                                     : errno;
}

}  // namespace kalvex::plat::os
