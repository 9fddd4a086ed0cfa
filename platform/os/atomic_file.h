// Files that appear under their name whole or not at all. The data goes to a
// temporary file of a unique name in the same folder, which is renamed onto
// the name only once everything is written, so a reader never sees half a
// file and two writers never share a temporary file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kalvex::plat {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile() { discard(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts writing `path`. Returns false with "cannot create 'path': why"
  // when no temporary file can be made beside it, or the folder cannot hold
  // a file of that name. A path that names
  // something other than a regular file (a terminal, a pipe, /dev/null) is
  // written in place; a symbolic link is followed and its target replaced.
  bool open(const std::string& path, std::string& error);
  // The stream to write to; null before open() and after commit or discard.
  std::FILE* get() const { return file_; }
  // Flushes, closes and renames the file onto its name, with the permissions
  // a newly created file gets. Returns false with "cannot write 'path': why"
  // (the temporary file removed) when any step fails.
  bool commit(std::string& error);
  // Closes and removes the temporary file; the name keeps what it had.
  void discard();
  // Removes the temporary file with async-signal-safe calls only, for a
  // program that must end at once.
  void discard_now() noexcept;

 private:
  std::FILE* file_ = nullptr;
  std::string path_;  // what the caller asked for, for messages
  std::string target_;
  std::string temp_;  // empty when writing in place
};

// Writes `data` as the whole of `path` through an AtomicFile.
bool write_file_atomically(const std::string& path, std::string_view data, std::string& error);

}  // namespace kalvex::plat
