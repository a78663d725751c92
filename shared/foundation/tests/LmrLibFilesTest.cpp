#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LmrLibFiles.h"

using namespace lmr;
namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() /
           ("lmr-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(FDir, fs::perms::owner_all, ec);
    fs::remove_all(FDir, ec);
  }
  std::string Path(const std::string& name) const { return (FDir / name).string(); }
  std::string Read(const std::string& path) const {
    std::string bytes, error;
    EXPECT_TRUE(ReadFileWhole(path, bytes, error)) << error;
    return bytes;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(FDir)) names.push_back(e.path().filename().string());
    return names;
  }
  fs::path FDir;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST_F(FilesTest, WriteReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  const std::string path = Path("settings.json");
  std::string error;
  ASSERT_TRUE(WriteFileWhole(path, "first version, rather long", 0644, error)) << error;
  ASSERT_TRUE(WriteFileWhole(path, std::string("x\0y", 3), 0644, error, TFolderSync::Yes)) << error;
  EXPECT_EQ(Read(path), std::string("x\0y", 3));
  EXPECT_EQ(Names(), std::vector<std::string>{"settings.json"});
}

// A write that cannot finish leaves the old file whole and no temporary file behind.
TEST_F(FilesTest, FailedWriteLeavesTheOldFileWhole) {
  const std::string path = Path("queue.dat");
  const std::string old(4096, 'o');
  std::string error;
  ASSERT_TRUE(WriteFileWhole(path, old, 0600, error)) << error;

  // A file-size limit below the new content: the kernel refuses the write part-way.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    std::string e;
    const bool ok = WriteFileWhole(path, std::string(100000, 'n'), 0600, e);
    ::_exit(!ok && e.find("cannot write " + path) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write past the size limit did not fail with the reason";
  EXPECT_EQ(Read(path), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"queue.dat"});

  // A folder that is not there: a clear error, no exception.
  EXPECT_FALSE(WriteFileWhole(Path("missing/queue.dat"), "x", 0600, error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_THROW(WriteFileWholeOrThrow(Path("missing/queue.dat"), "x", 0600), std::runtime_error);

  // A folder the process may not write to: as another user when run as the superuser, who may write anywhere.
  fs::permissions(FDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    if (::geteuid() != 0 && ::chmod(FDir.c_str(), 0555) != 0) ::_exit(2);
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
    std::string e;
    const bool ok = WriteFileWhole(path, "new", 0600, e);
    ::_exit(!ok && e.find("Permission denied") != std::string::npos ? 0 : 1);
  }
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write into a read-only folder did not fail with the reason";
  fs::permissions(FDir, fs::perms::owner_all);
  EXPECT_EQ(Read(path), old);
}

// Writers of the same file at the same time each use their own temporary file: every write succeeds
// and the file always holds one writer's content whole.
TEST_F(FilesTest, SimultaneousWritersOfOneFileDoNotCollide) {
  const std::string path = Path("shared.json");
  constexpr int kWriters = 4, kRounds = 200;
  std::vector<std::string> contents;
  for (int w = 0; w < kWriters; ++w) contents.push_back(std::string(20000 + w, static_cast<char>('a' + w)));
  // A second process writes the same file too; forked before any thread, as a child of a
  // threaded process may inherit a lock another thread held.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    int bad = 0;
    for (int i = 0; i < kRounds; ++i) bad += WriteFileWhole(path, contents[0], 0644, error) ? 0 : 1;
    ::_exit(bad == 0 ? 0 : 1);
  }
  std::atomic<int> failures{0}, torn{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      std::string error, seen;
      for (int i = 0; i < kRounds; ++i) {
        if (!WriteFileWhole(path, contents[w], 0644, error)) ++failures;
        if (ReadFileWhole(path, seen, error) &&
            std::find(contents.begin(), contents.end(), seen) == contents.end())
          ++torn;
      }
    });
  for (auto& t : threads) t.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"shared.json"});
}

TEST_F(FilesTest, ModeIsTheCallersWhateverTheUmaskOrTheOldFile) {
  const mode_t oldMask = ::umask(0077);
  std::string error;
  struct {
    const char* name;
    mode_t before, requested;
  } cases[] = {{"public.pem", 0, 0644}, {"journal.dat", 0, 0600}, {"narrowed.dat", 0666, 0600},
               {"widened.dat", 0600, 0644}};
  for (const auto& c : cases) {
    const std::string path = Path(c.name);
    if (c.before != 0) {
      ASSERT_TRUE(WriteFileWhole(path, "old", c.before, error)) << error;
      ASSERT_EQ(ModeOf(path), c.before);
    }
    ASSERT_TRUE(WriteFileWhole(path, "new", c.requested, error)) << error;
    EXPECT_EQ(ModeOf(path), c.requested) << c.name;
  }
  ::umask(oldMask);

  // A rewrite that keeps what an administrator set.
  const std::string kept = Path("kept.conf");
  ASSERT_TRUE(WriteFileWhole(kept, "a", 0640, error));
  EXPECT_EQ(ExistingFileMode(kept, 0600), 0640u);
  EXPECT_EQ(ExistingFileMode(Path("none.conf"), 0600), 0600u);
}

// A temporary file left by a process that died mid-write is recognisable, so folder readers can skip it;
// the writer's own names have that shape.
TEST_F(FilesTest, LeftoverTemporaryFilesAreRecognised) {
  EXPECT_FALSE(IsWholeFileTempName("0001_events.json"));
  EXPECT_FALSE(IsWholeFileTempName("report.tmp"));
  EXPECT_FALSE(IsWholeFileTempName("report.tmp-notes"));
  EXPECT_FALSE(IsWholeFileTempName(".tmp-1-2-0000abcd"));
  EXPECT_TRUE(IsWholeFileTempName("0001_events.json.tmp-4242-7-0000abcd"));
  // A writer killed mid-write (SIGXFSZ at the size limit, whose default is to end the process) leaves
  // its temporary file beside an untouched target.
  const std::string path = Path("0001_events.json");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit none {0, 0}, lim {8, 8};
    ::setrlimit(RLIMIT_CORE, &none);
    ::setrlimit(RLIMIT_FSIZE, &lim);
    std::string e;
    WriteFileWhole(path, std::string(64, 'x'), 0600, e);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
  const auto names = Names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_NE(names[0], "0001_events.json");
  EXPECT_TRUE(IsWholeFileTempName(names[0])) << names[0];
}

TEST_F(FilesTest, ReadOfAMissingFileSaysWhichFileAndWhy) {
  const std::string path = Path("absent.json");
  std::string bytes = "stale", error;
  EXPECT_FALSE(ReadFileWhole(path, bytes, error));
  EXPECT_EQ(error, "Cannot open " + path + ": No such file or directory");
  EXPECT_TRUE(bytes.empty());
  try {
    ReadFileWholeOrThrow(path);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open " + path + ": No such file or directory");
  }
  // A folder is not a file to read.
  EXPECT_FALSE(ReadFileWhole(FDir.string(), bytes, error));
  EXPECT_EQ(error, "Cannot read " + FDir.string() + ": Is a directory");
  // Large content read back whole.
  const std::string big(300000, 'q');
  ASSERT_TRUE(WriteFileWhole(path, big, 0644, error));
  EXPECT_EQ(ReadFileWholeOrThrow(path), big);
}

TEST(JoinPathTest, JoinsWithOneSeparator) {
  struct {
    const char *folder, *name, *joined;
  } cases[] = {{"/opt/lumarel", "bin", "/opt/lumarel/bin"},
               {"/opt/lumarel/", "bin", "/opt/lumarel/bin"},
               {"", "EndpointConfig.json", "EndpointConfig.json"},
               {"/", "etc", "/etc"},
               {"data", "Reports/a.html", "data/Reports/a.html"},
               {"/var/lib/lmr", "/etc/passwd", "/var/lib/lmr//etc/passwd"}};
  for (const auto& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

}  // namespace
