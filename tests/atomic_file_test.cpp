#include "platform/os/atomic_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/system.h"
#include "tests/support/temp_folder.h"

namespace kalvex::plat {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return folder_ / name; }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(dir_)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }
  test::TempFolder folder_{"atomic"};
  const fs::path& dir_ = folder_.path();
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(AtomicFileTest, TheNameShowsTheOldFileUntilCommit) {
  const std::string p = path("out.txt");
  std::string err;
  ASSERT_TRUE(write_file_atomically(p, "old", err)) << err;

  AtomicFile f;
  ASSERT_TRUE(f.open(p, err)) << err;
  std::fputs("new contents", f.get());
  std::fflush(f.get());
  EXPECT_EQ(slurp(p), "old");
  ASSERT_TRUE(f.commit(err)) << err;
  EXPECT_EQ(slurp(p), "new contents");

  // A discarded file leaves the old one and no temporary file behind.
  ASSERT_TRUE(f.open(p, err)) << err;
  std::fputs("lost", f.get());
  f.discard();
  EXPECT_EQ(slurp(p), "new contents");
  EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
}

// Two writers of one name at once each get a temporary file of their own:
// both succeed, and the name holds one of them whole.
TEST_F(AtomicFileTest, WritersOfOneNameDoNotMeet) {
  const std::string p = path("shot.png");
  std::string err;
  AtomicFile a, b;
  ASSERT_TRUE(a.open(p, err)) << err;
  ASSERT_TRUE(b.open(p, err)) << err;
  std::fputs(std::string(5000, 'a').c_str(), a.get());
  std::fputs(std::string(3000, 'b').c_str(), b.get());
  EXPECT_TRUE(b.commit(err)) << err;
  EXPECT_TRUE(a.commit(err)) << err;
  EXPECT_EQ(slurp(p), std::string(5000, 'a'));
  EXPECT_EQ(names(), std::vector<std::string>{"shot.png"});
}

// A file that is open elsewhere while it is replaced: on POSIX systems the
// reader keeps what it opened and the name gets the new file; on Windows a
// reader that does not share the file's deletion (the C runtime's) keeps it
// from being replaced, which is one line, the old file kept whole and no
// temporary file left.
TEST_F(AtomicFileTest, AFileOpenElsewhereIsReplacedOrKeptWhole) {
#ifdef _WIN32
  constexpr bool kReplaceable = false;
#else
  constexpr bool kReplaceable = true;
#endif
  const std::string p = path("settings.toml");
  std::string err;
  ASSERT_TRUE(write_file_atomically(p, "old", err)) << err;
  {
    std::ifstream reader(p, std::ios::binary);
    const bool replaced = write_file_atomically(p, "new", err);
    std::string kept;
    reader >> kept;
    EXPECT_EQ(kept, "old");
    EXPECT_EQ(replaced, kReplaceable) << err;
    if (!kReplaceable) {
      EXPECT_EQ(err, "cannot write '" + p + "': Permission denied");
    }
  }
  EXPECT_EQ(slurp(p), kReplaceable ? "new" : "old");
  EXPECT_EQ(names(), std::vector<std::string>{"settings.toml"});
}

TEST_F(AtomicFileTest, DevicesAndMissingFolders) {
  std::string err;
  // A device is written in place.
  EXPECT_TRUE(write_file_atomically(os::null_device(), "x", err)) << err;
#ifndef _WIN32  // Linux's full device
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(write_file_atomically("/dev/full", "x", err));
    EXPECT_EQ(err, "cannot write '/dev/full': No space left on device");
  }
#endif

  // A missing folder is named in the message.
  EXPECT_FALSE(write_file_atomically(path("no/such"), "x", err));
  EXPECT_EQ(err, "cannot create '" + path("no/such") + "': No such file or directory");
}

// POSIX only: Windows has no file mode mask, and its links are left as
// they are (a move onto one replaces the link).
#ifndef _WIN32
TEST_F(AtomicFileTest, PermissionsFollowTheMask) {
  const mode_t old = ::umask(027);
  std::string err;
  const bool ok = write_file_atomically(path("f"), "x", err);
  ::umask(old);
  ASSERT_TRUE(ok) << err;
  struct stat st {};
  ASSERT_EQ(::stat(path("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(AtomicFileTest, ASymbolicLinkKeepsPointingAtTheFileReplaced) {
  std::string err;
  ASSERT_TRUE(write_file_atomically(path("target"), "old", err)) << err;
  fs::create_symlink("target", dir_ / "link");
  ASSERT_TRUE(write_file_atomically(path("link"), "new", err)) << err;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(slurp(path("target")), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"link", "target"}));
}
#endif

}  // namespace
}  // namespace kalvex::plat
