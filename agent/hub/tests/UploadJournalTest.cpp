#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "UploadJournal.h"

using namespace lmr;
namespace fs = std::filesystem;

namespace {

class UploadJournalTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("lmr-journal-" + std::to_string(::getpid()));
    fs::remove_all(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  fs::path FDir;
};

// Queued files are private, come back in the order written, and a write cut short by the death of the
// process is never queued again (it was never answered "OK").
TEST_F(UploadJournalTest, WholeFilesComeBackInOrderAndCutWritesAreDropped) {
  TUploadJournal journal(FDir.string(), 1000);
  std::string error;
  const std::string first = journal.Write("a.json", std::string(3000, 'a'), error);
  ASSERT_FALSE(first.empty()) << error;
  const std::string second = journal.Write("../b.json", "{\"b\":1}", error);
  ASSERT_FALSE(second.empty()) << error;
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A writer killed part-way (SIGXFSZ at a file-size limit) leaves its temporary file behind.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit none {0, 0}, lim {100, 100};
    ::setrlimit(RLIMIT_CORE, &none);
    ::setrlimit(RLIMIT_FSIZE, &lim);
    std::string e;
    journal.Write("c.json", std::string(5000, 'c'), e);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  int entries = 0;
  for (const auto& e : fs::directory_iterator(FDir)) (void)e, ++entries;
  ASSERT_EQ(entries, 3);

  TUploadJournal restarted(FDir.string(), 1);
  const auto files = restarted.ReadAll();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].Path, first);
  EXPECT_EQ(files[0].FileName, "a.json");
  EXPECT_EQ(files[0].Content, std::string(3000, 'a'));
  EXPECT_EQ(files[1].FileName, "b.json");
  EXPECT_EQ(files[1].Content, "{\"b\":1}");
  entries = 0;
  for (const auto& e : fs::directory_iterator(FDir)) (void)e, ++entries;
  EXPECT_EQ(entries, 2);

  // A folder that went away: no path, and the reason.
  fs::remove_all(FDir);
  EXPECT_TRUE(restarted.Write("d.json", "{}", error).empty());
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
