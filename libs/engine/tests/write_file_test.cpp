// The atomic file write and the document rename, against a real file system.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "file_fixture.hpp"
#include "tabrix/engine/io.hpp"

namespace tabrix::engine::io {
namespace {

using test::bytes_of;
using test::get_file;
using test::put_file;
using test::TempDir;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WriteFile, CreatesAndReplacesLeavingNothingElse) {
  TempDir dir;
  const std::string target = dir / "r.json";
  ASSERT_TRUE(write_file(target, bytes_of("first")));
  EXPECT_EQ(get_file(target), "first");
  const mode_t umask_now = ::umask(0);
  ::umask(umask_now);
  EXPECT_EQ(mode_of(target), 0666 & ~umask_now) << "a new file: 0666 less the umask";
  ASSERT_TRUE(write_file(target, bytes_of("second")));
  EXPECT_EQ(get_file(target), "second");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"r.json"});
  ASSERT_TRUE(write_file(target, {}));
  EXPECT_EQ(get_file(target), "");
}

TEST(WriteFile, AReadOnlyFileInAWritableFolderIsReplacedAndStaysReadOnly) {
  TempDir dir;
  const std::string target = dir / "ro.json";
  put_file(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  ASSERT_TRUE(write_file(target, bytes_of("new")));
  EXPECT_EQ(get_file(target), "new");
  EXPECT_EQ(mode_of(target) & 0222, 0u);
}

TEST(WriteFile, ALeftoverSiblingIsNamedAndNeverTouched) {
  TempDir dir;
  const std::string target = dir / "report.json";
  put_file(target, "old");
  put_file(target + ".pvtmp", "someone's work");
  auto r = write_file(target, bytes_of("new"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            target + ": the temporary file " + target +
                ".pvtmp already exists, probably left by a save that did not finish. Move it "
                "away or delete it, then save again.");
  EXPECT_EQ(get_file(target), "old");
  EXPECT_EQ(get_file(target + ".pvtmp"), "someone's work");
}

TEST(WriteFile, ASymbolicLinkIsWrittenThrough) {
  TempDir dir;
  const std::string real = dir / "real.json";
  const std::string link = dir / "link.json";
  put_file(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(::symlink("real.json", link.c_str()), 0);
  ASSERT_TRUE(write_file(link, bytes_of("new")));
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(get_file(real), "new");
  EXPECT_EQ(mode_of(real), 0640u);
}

TEST(WriteFile, AFolderNobodyMayWriteGivesTheReplaceSentence) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string locked = dir / "locked";
  ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
  const std::string target = locked + "/r.json";
  // Root may write anywhere; the refusal is tried as an unprivileged user.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    auto r = write_file(target, bytes_of("x"));
    const std::string expected =
        "The file could not be replaced. Close it in Excel or another app, check write "
        "permission, or save with a different name. Your changes are still open in QARN "
        "DORU.\n\n" +
        target + ": Permission denied (os error 13)";
    ::_exit(!r && r.error().text() == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A writer killed at any moment leaves the old content or the new, never a mixture; a
// sibling can only remain when it died between the link and the rename.
TEST(WriteFile, AKilledWriterLeavesTheOldOrTheNewContent) {
  TempDir dir;
  const std::string target = dir / "k.json";
  const std::string a(4 << 20, 'a'), b(4 << 20, 'b');
  put_file(target, a);
  for (int round = 0; round < 12; ++round) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      for (int i = 0;; ++i) (void)write_file(target, bytes_of(i % 2 ? a : b));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3 + round * 4));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto content = get_file(target);
    ASSERT_TRUE(content);
    EXPECT_TRUE(*content == a || *content == b) << "round " << round;
    std::filesystem::remove(target + ".pvtmp");
  }
}

TEST(RenameFile, NeverReplacesAnotherFile) {
  TempDir dir;
  put_file(dir / "a.json", "A");
  put_file(dir / "b.json", "B");
  auto taken = rename_file(dir / "a.json", dir / "b.json");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().text(), "Could not rename document: File exists (os error 17)");
  EXPECT_EQ(get_file(dir / "a.json"), "A");
  EXPECT_EQ(get_file(dir / "b.json"), "B");

  ASSERT_TRUE(rename_file(dir / "a.json", dir / "a.json")) << "its own path";
  EXPECT_EQ(get_file(dir / "a.json"), "A");
  ASSERT_TRUE(rename_file(dir / "a.json", dir / "c.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a.json"));
  EXPECT_EQ(get_file(dir / "c.json"), "A");
  auto missing = rename_file(dir / "zz.json", dir / "d.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(),
            "Could not rename document: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tabrix::engine::io
