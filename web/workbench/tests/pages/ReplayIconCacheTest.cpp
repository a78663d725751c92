#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Debug.h"
#include "FakeProcessMetrics.h"
#include "MemorySinks.h"
#include "ReplayIconCache.h"

using namespace lmr;
namespace fs = std::filesystem;

namespace {

class ReplayIconCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
    char tmpl[] = "/tmp/lmr-icons-XXXXXX";
    FRoot = mkdtemp(tmpl);
    fs::create_directories(FRoot + "/bin/sub");
  }
  void TearDown() override {
    fs::remove_all(FRoot);
    ResetDebugOutput();
  }
  static void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
      zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
      ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  int Logged(int type, const std::string& text) const {
    int n = 0;
    for (const auto& e : FLog.Entries())
      if (e.EventType == type && e.Message.find(text) != std::string::npos) ++n;
    return n;
  }
  std::string FRoot;
  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
  platform::testing::TFakeProcessMetrics FMetrics;
};

}  // namespace

TEST(ReplayIconEntryTest, EntriesStayInsideTheirFolder) {
  struct {
    const char* name;
    bool ok;
    const char* rel;
  } cases[] = {
      {"winword.exe.ico", true, "winword.exe.ico"},   {"icons/a.ico", true, "icons/a.ico"},
      {"icons\\b.ico", true, "icons/b.ico"},          {"icons/", true, "icons"},
      {"../evil.ico", false, ""},                     {"icons/../../evil.ico", false, ""},
      {"/etc/passwd", false, ""},                     {"\\\\srv\\x.ico", false, ""},
      {"C:\\x.ico", false, ""},                       {"a//b.ico", false, ""},
      {"", false, ""},                                {"./a.ico", false, ""},
  };
  for (const auto& c : cases) {
    std::string rel;
    EXPECT_EQ(SafeArchiveEntryPath(c.name, rel), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(rel, c.rel) << c.name;
    }
  }
}

TEST_F(ReplayIconCacheTest, UnpacksArchivesAndFindsIconsIgnoringCase) {
  MakeZip(FRoot + "/bin/IconArchiveOffice.zip",
          {{"icons/winword.exe.ico", "WORD"}, {"../escape.ico", "BAD"}, {"/abs.ico", "BAD"}});
  MakeZip(FRoot + "/bin/sub/IconArchive2.zip", {{"chrome.exe.ico", "CHROME"}});
  MakeZip(FRoot + "/bin/OtherArchive.zip", {{"excel.exe.ico", "EXCEL"}});
  std::ofstream(FRoot + "/bin/IconArchiveBroken.zip") << "not a zip";
  TLmrReplayIconCache cache(FRoot + "/data/IconFileCache");
  EXPECT_EQ(cache.SearchForIconZipArchivesAndStoreInIconCache(FRoot + "/bin"), 2);
  EXPECT_EQ(Read(FRoot + "/data/IconFileCache/IconArchiveOffice.zip/icons/winword.exe.ico"), "WORD");
  EXPECT_FALSE(fs::exists(FRoot + "/data/IconFileCache/escape.ico"));
  EXPECT_FALSE(fs::exists(FRoot + "/data/escape.ico"));
  EXPECT_EQ(Logged(etWarning, "TLmrUserSessionReplayForm.SearchForIconZipArchivesAndStoreInIconCache Unzip Warning: "),
            3);  // two refused entries and the broken archive

  std::string bytes;
  EXPECT_TRUE(cache.GetExeIcon("WINWORD.EXE", bytes));
  EXPECT_EQ(bytes, "WORD");
  EXPECT_TRUE(cache.GetExeIcon("chrome.exe", bytes));
  EXPECT_EQ(bytes, "CHROME");
  EXPECT_FALSE(cache.GetExeIcon("excel.exe", bytes));  // not an icon archive
  EXPECT_FALSE(cache.GetExeIcon("escape", bytes));
}

TEST_F(ReplayIconCacheTest, NotFoundListKeepsEachComputerAndPathOnce) {
  const std::string folder = FRoot + "/data/IconFileCache";
  {
    TLmrReplayIconCache cache(folder);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&cache, t] {
        for (int i = 0; i < 20; ++i) cache.AddToIconsNotFoundList("PC-0" + std::to_string(i % 2), "C:\\app" + std::to_string(t) + ".exe");
      });
    for (auto& th : threads) th.join();
    EXPECT_EQ(cache.IconsNotFoundList().size(), 8u);
  }
  TLmrReplayIconCache again(folder);
  again.AddToIconsNotFoundList("PC-00", "C:\\app0.exe");
  const std::string text = Read(folder + "/IconsNotFoundList.txt");
  EXPECT_NE(text.find("PC-00\\\\C:\\app0.exe\n"), std::string::npos);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 8u);
}
