// A fresh folder of a test's own under the test framework's temporary
// folder, removed with all it holds when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/child_process.h"

namespace kalvex::test {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix) {
    std::string error;
    path_ = make_temp_folder(::testing::TempDir(), "kalvex-" + prefix + "-", error);
    if (path_.empty())
      ADD_FAILURE() << "cannot make a temporary folder in " << ::testing::TempDir() << ": " << error;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` in the folder.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace kalvex::test
