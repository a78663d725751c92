// Staging files and bulk-export files: format, names, hand-over, limits and leftovers.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

#include "Debug.h"
#include "FakeClock.h"
#include "FakeProcessMetrics.h"
#include "LmrEvent.h"
#include "LmrEventStaging.h"
#include "LmrStagingFile.h"
#include "MemorySinks.h"
#include "WebServiceTestSupport.h"

namespace lmr {
namespace {

using testsupport::FileNames;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr int64_t kNow = 1700000000000LL;  // 2023-11-14 22:13:20 UTC

class StagingTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetDebugOutput();
    SetDebugEnvironment({nullptr, &FDebug, &FLog, &FMetrics});
  }
  void TearDown() override { ResetDebugOutput(); }

  static void FillEvent(TLmrEvent& e, const std::string& exe, const std::string& title) {
    e.FEventType = "ActiveTime";
    e.FEpochTimestamp = kNow;
    e.FComputerName = "pc1";
    e.FUsername = "anna";
    e.FExeName = exe;
    e.FWindowTitle = title;
    e.FActiveTime = 10;
    e.FAppResponseTime = 2;
  }
  static std::string Row(const std::string& exe, const std::string& title) {
    TLmrEvent e;
    FillEvent(e, exe, title);
    return e.EventFieldsOnlyToCSV(false);
  }
  bool Logged(int type, const std::string& text) const {
    for (const auto& e : FLog.Entries())
      if (e.EventType == type && e.Message.find(text) != std::string::npos) return true;
    return false;
  }

  platform::testing::TFakeClock FClock{kNow};
  platform::testing::TFakeTimeZone FZone{3600};
  testsupport::TTempFolder FFolder;
  platform::testing::TMemoryDebugSink FDebug;
  platform::testing::TMemoryEventLogSink FLog;
  platform::testing::TFakeProcessMetrics FMetrics;
  TLmrEventStaging FStaging{FClock, FZone};
};

TEST_F(StagingTest, InsertHeaderNamesTheSixtySixColumnsInOrder) {
  const std::string h = TLmrEventStaging::BuildEventsStagingInsertSQL();
  EXPECT_EQ(h.rfind("INSERT INTO log_dex_events (lfue_event_type, lfue_epoch_timestamp, lfue_event_time, ", 0), 0u);
  EXPECT_NE(h.find(", lfue_computer_domain_name, lfue_computer_name, "), std::string::npos);
  EXPECT_NE(h.find(", lfue_Lmrhub_ver_no, "), std::string::npos);
  EXPECT_NE(h.find(", lfue_Lmr_user_session_id, "), std::string::npos);
  EXPECT_NE(h.find(", lfue_prog_launch_time, lfue_DXR, lfue_ru_cpu_util, "), std::string::npos);
  const std::string tail = ", lfue_rdp_current_udp_bandwidth, lfue_pcoip_round_trip_latency) VALUES ";
  EXPECT_EQ(h.substr(h.size() - tail.size()), tail);
  EXPECT_EQ(std::count(h.begin(), h.end(), ','), 65);
}

TEST_F(StagingTest, FirstEventWritesHeaderLineAndLaterEventsAddRowLines) {
  ASSERT_TRUE(FStaging.StartStaging(FFolder.Path(), 5, 1000));
  // local time is UTC + 1 h
  EXPECT_EQ(FStaging.CurrentStagingFilePath(), FFolder / "LmrEventsStagingFile.csv_2023-11-14-23-13-20-000");
  EXPECT_TRUE(Logged(etInformation, "Startup  Info: _EventsStagingFilePathRoot: " + (FFolder / "LmrEventsStagingFile.csv")));

  TLmrEvent a, b;
  FillEvent(a, "excel.exe", "Book1");
  FillEvent(b, "word.exe", "say \"hi\"\r\nit's");
  EXPECT_EQ(FStaging.AppendEventToEventsStagingFile(a), TStagingAppendResult::Created);
  EXPECT_EQ(FStaging.AppendEventToEventsStagingFile(b), TStagingAppendResult::Appended);

  const std::string expected = TLmrEventStaging::BuildEventsStagingInsertSQL() + " (" + Row("excel.exe", "Book1") +
                               ")\r\n, (" + Row("word.exe", "say \"hi\"\r\nit's") + ")\r\n";
  EXPECT_EQ(ReadFile(FStaging.CurrentStagingFilePath()), expected);
  EXPECT_NE(expected.find("VALUES  ('ActiveTime',1700000000000,"), std::string::npos);
  EXPECT_NE(expected.find("'say \"hi\"\r\nit''s'"), std::string::npos);  // line break kept inside the literal
}

TEST_F(StagingTest, HandOverAfterTheIntervalAndNewFileStartsWithHeader) {
  ASSERT_TRUE(FStaging.StartStaging(FFolder.Path(), 5, 1000));
  const std::string first = FStaging.CurrentStagingFilePath();
  TLmrEvent e;
  FillEvent(e, "excel.exe", "Book1");
  FStaging.AppendEventToEventsStagingFile(e);

  FClock.Advance(5999);  // 5 whole seconds: not older than the interval
  FStaging.CheckStagingFileStatus();
  EXPECT_EQ(FileNames(FFolder.Path()), std::set<std::string>{"LmrEventsStagingFile.csv_2023-11-14-23-13-20-000"});

  FClock.Advance(1);
  FStaging.CheckStagingFileStatus();
  EXPECT_EQ(FileNames(FFolder.Path()),
            std::set<std::string>{"LmrEventsStagingFile.csv_2023-11-14-23-13-20-000_ready"});
  EXPECT_EQ(FStaging.CurrentStagingFilePath(), FFolder / "LmrEventsStagingFile.csv_2023-11-14-23-13-26-000");

  // no event since the hand-over: nothing happens
  FClock.Advance(60000);
  FStaging.CheckStagingFileStatus();
  EXPECT_EQ(FStaging.CurrentStagingFilePath(), FFolder / "LmrEventsStagingFile.csv_2023-11-14-23-13-26-000");

  TLmrEvent next;
  FillEvent(next, "word.exe", "Doc1");
  EXPECT_EQ(FStaging.AppendEventToEventsStagingFile(next), TStagingAppendResult::Created);
  EXPECT_EQ(ReadFile(FStaging.CurrentStagingFilePath()),
            TLmrEventStaging::BuildEventsStagingInsertSQL() + " (" + Row("word.exe", "Doc1") + ")\r\n");
  EXPECT_EQ(ReadFile(first + "_ready"),
            TLmrEventStaging::BuildEventsStagingInsertSQL() + " (" + Row("excel.exe", "Book1") + ")\r\n");
}

// The current file stays open between events; removed from outside, the next event starts a new
// file instead of writing where nobody reads.
TEST_F(StagingTest, ARemovedOpenFileIsStartedAgainByTheNextEvent) {
  ASSERT_TRUE(FStaging.StartStaging(FFolder.Path(), 5, 1000));
  TLmrEvent a, b;
  FillEvent(a, "excel.exe", "Book1");
  FillEvent(b, "word.exe", "Doc1");
  EXPECT_EQ(FStaging.AppendEventToEventsStagingFile(a), TStagingAppendResult::Created);
  std::filesystem::remove(FStaging.CurrentStagingFilePath());
  EXPECT_EQ(FStaging.AppendEventToEventsStagingFile(b), TStagingAppendResult::Created);
  EXPECT_EQ(ReadFile(FStaging.CurrentStagingFilePath()),
            TLmrEventStaging::BuildEventsStagingInsertSQL() + " (" + Row("word.exe", "Doc1") + ")\r\n");
}

// The open file is written only while its path names it, as an append by path would be: renamed
// away, the next event starts a new file under the path and the renamed file keeps its rows; a
// file put in its place is appended to. Either way the file leaving is told before the next row.
TEST_F(StagingTest, TheOpenFileIsWrittenOnlyWhileItsPathNamesIt) {
  const struct {
    const char* Name;
    bool Replace;  // another file put under the path after the rename
    TStagingAppendResult Expected;
  } cases[] = {{"renamed", false, TStagingAppendResult::Created}, {"replaced", true, TStagingAppendResult::Appended}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::TTempFolder folder;
    ASSERT_TRUE(FStaging.StartStaging(folder.Path(), 5, 1000));
    int told = 0;
    FStaging.SetBeforeHandOver([&] { ++told; });
    TLmrEvent a, b, d;
    FillEvent(a, "excel.exe", "Book1");
    FillEvent(b, "word.exe", "Doc1");
    FillEvent(d, "calc.exe", "Sum");
    const std::string path = FStaging.CurrentStagingFilePath();
    ASSERT_EQ(FStaging.AppendEventToEventsStagingFile(a), TStagingAppendResult::Created);
    std::filesystem::rename(path, path + "_moved");
    const std::string other = TLmrEventStaging::BuildEventsStagingInsertSQL() + " (" + Row("other.exe", "X") + ")\r\n";
    if (c.Replace) WriteFile(path, other);
    EXPECT_EQ(FStaging.AppendEventToEventsStagingFile(b), c.Expected);
    EXPECT_EQ(FStaging.AppendEventToEventsStagingFile(d), TStagingAppendResult::Appended);
    EXPECT_EQ(ReadFile(path + "_moved"),
              TLmrEventStaging::BuildEventsStagingInsertSQL() + " (" + Row("excel.exe", "Book1") + ")\r\n");
    const std::string rows = ", (" + Row("word.exe", "Doc1") + ")\r\n, (" + Row("calc.exe", "Sum") + ")\r\n";
    EXPECT_EQ(ReadFile(path), c.Replace ? other + rows
                                        : TLmrEventStaging::BuildEventsStagingInsertSQL() + " (" +
                                              Row("word.exe", "Doc1") + ")\r\n" + rows.substr(rows.find("\r\n") + 2));
    EXPECT_EQ(told, c.Replace ? 0 : 1);
  }
}

// A write the file system refuses half-way (here the process's file size limit) leaves no part
// of the row in the file; the next row that fits is appended as usual.
TEST_F(StagingTest, AnAppendRefusedHalfWayIsCutBack) {
  ASSERT_TRUE(FStaging.StartStaging(FFolder.Path(), 5, 1000));
  TLmrEvent a, b;
  FillEvent(a, "excel.exe", "Book1");
  FillEvent(b, "word.exe", "Doc1");
  ASSERT_EQ(FStaging.AppendEventToEventsStagingFile(a), TStagingAppendResult::Created);
  const std::string path = FStaging.CurrentStagingFilePath();
  const std::string before = ReadFile(path);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limit = saved;
  limit.rlim_cur = before.size() + 40;  // room for part of the next row only
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const TStagingAppendResult refused = FStaging.AppendEventToEventsStagingFile(b);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(refused, TStagingAppendResult::WriteFailed);
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(FStaging.AppendEventToEventsStagingFile(b), TStagingAppendResult::Appended);
  EXPECT_EQ(ReadFile(path), before + ", (" + Row("word.exe", "Doc1") + ")\r\n");
}

TEST_F(StagingTest, FileLimitStopsNewFilesButNotAppendsToTheOpenOne) {
  ASSERT_TRUE(FStaging.StartStaging(FFolder.Path(), 5, 3));
  WriteFile(FFolder / "other1.txt", "x");
  WriteFile(FFolder / "LmrEventsStagingFile.csv_old_ready", "x");
  WriteFile(FFolder / "FileEventsStagingFileOnErrorDump.txt_2023-01-01-00-00-00-000", "x");  // not counted
  std::filesystem::create_directories(FFolder / "sub");  // folders do not count
  TLmrEvent e;
  FillEvent(e, "excel.exe", "Book1");
  EXPECT_EQ(FStaging.AppendEventToEventsStagingFile(e), TStagingAppendResult::Created);  // 2 files < 3
  EXPECT_EQ(FStaging.AppendEventToEventsStagingFile(e), TStagingAppendResult::Appended);  // 3 files, open file
  FClock.Advance(6000);
  FStaging.CheckStagingFileStatus();
  EXPECT_EQ(FStaging.AppendEventToEventsStagingFile(e), TStagingAppendResult::FolderFull);
  EXPECT_EQ(FileNames(FFolder.Path()).size(), 4u);
}

// Appenders meeting at the lock share one write: every line lands once and whole, each appender
// learns its own outcome, and nothing counts as stored when the write is refused.
TEST_F(StagingTest, LinesJoinedFromManyThreadsAreEachWrittenOnceWholeOrReportedNotStored) {
  constexpr int kThreads = 8, kPerThread = 120;
  std::vector<std::string> lines;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kPerThread; ++i)
      lines.push_back(TLmrEventStaging::StagingRowLine(Row("app" + std::to_string(t) + ".exe", "title \r\n" + std::to_string(i))));
  auto appendAll = [&](std::vector<TStagingAppendResult>& results, std::atomic<int>& stored) {
    results.assign(lines.size(), TStagingAppendResult::NoStagingFolder);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = t * kPerThread; i < (t + 1) * kPerThread; ++i) {
          TLmrEventStaging::TJoinedLine ticket;
          FStaging.JoinLine(
              ticket, lines[i], [](void* c) { static_cast<std::atomic<int>*>(c)->fetch_add(1); }, &stored);
          results[i] = FStaging.WaitJoined(ticket);
        }
      });
    for (auto& th : threads) th.join();
  };

  // the folder full: no file, every appender told so, none stored
  ASSERT_TRUE(FStaging.StartStaging(FFolder.Path(), 5, 1));
  WriteFile(FFolder / "other.txt", "x");
  std::vector<TStagingAppendResult> results;
  std::atomic<int> stored{0};
  appendAll(results, stored);
  EXPECT_EQ(stored.load(), 0);
  for (auto r : results) EXPECT_EQ(r, TStagingAppendResult::FolderFull);
  EXPECT_FALSE(std::filesystem::exists(FStaging.CurrentStagingFilePath()));

  std::filesystem::remove(FFolder / "other.txt");
  appendAll(results, stored);
  EXPECT_EQ(stored.load(), kThreads * kPerThread);
  int created = 0;
  for (auto r : results) {
    EXPECT_TRUE(r == TStagingAppendResult::Appended || r == TStagingAppendResult::Created);
    created += r == TStagingAppendResult::Created;
  }
  EXPECT_EQ(created, 1);
  const std::string text = ReadFile(FStaging.CurrentStagingFilePath());
  size_t total = 0;
  for (const auto& line : lines) {
    total += line.size();
    const std::string whole = line.substr(2);  // the first line has no comma before its row
    const size_t at = text.find(whole);
    ASSERT_NE(at, std::string::npos) << whole;
    EXPECT_EQ(text.find(whole, at + 1), std::string::npos) << whole;
  }
  EXPECT_EQ(text.size(), total + StagingFirstLineFromRowLine(lines[0]).size() - lines[0].size());
  EXPECT_EQ(text.rfind(TLmrEventStaging::BuildEventsStagingInsertSQL(), 0), 0u);

  // a queued line whose ticket ends without being waited for is written all the same
  const std::string late = TLmrEventStaging::StagingRowLine(Row("late.exe", "x"));
  {
    TLmrEventStaging::TJoinedLine ticket;
    FStaging.JoinLine(ticket, late);
  }
  EXPECT_EQ(ReadFile(FStaging.CurrentStagingFilePath()), text + late);
}

TEST_F(StagingTest, UnwritableFolderIsAFailureNotASilentDrop) {
  ASSERT_TRUE(FStaging.StartStaging(FFolder / "staging", 5, 1000));
  std::filesystem::remove_all(FFolder / "staging");
  TLmrEvent e;
  FillEvent(e, "excel.exe", "Book1");
  EXPECT_EQ(FStaging.AppendEventToEventsStagingFile(e), TStagingAppendResult::WriteFailed);

  TLmrEventStaging none(FClock, FZone);
  EXPECT_FALSE(none.StartStaging("", 5, 1000));
  EXPECT_EQ(none.AppendEventToEventsStagingFile(e), TStagingAppendResult::NoStagingFolder);
}

TEST_F(StagingTest, LeftoverFilesAreHandedOverAtStart) {
  std::filesystem::create_directories(FFolder / "sub");
  WriteFile(FFolder / "LmrEventsStagingFile.csv_2023-01-01-10-00-00-000", "a");
  WriteFile(FFolder / "lmreventsstagingfile.CSV_2023-01-01-10-00-01-000", "b");
  WriteFile(FFolder / "LmrEventsStagingFile.csv_2023-01-01-09-00-00-000_READY", "c");
  WriteFile(FFolder / "sub/LmrEventsStagingFile.csv_2023-01-01-08-00-00-000", "d");
  WriteFile(FFolder / "LmrEventsStagingFile.csv", "e");
  ASSERT_TRUE(FStaging.StartStaging(FFolder.Path(), 5, 1000));
  EXPECT_EQ(FileNames(FFolder.Path()), (std::set<std::string>{"LmrEventsStagingFile.csv_2023-01-01-10-00-00-000_ready",
                                                              "lmreventsstagingfile.CSV_2023-01-01-10-00-01-000_ready",
                                                              "LmrEventsStagingFile.csv_2023-01-01-09-00-00-000_READY",
                                                              "LmrEventsStagingFile.csv"}));
  EXPECT_EQ(FileNames(FFolder / "sub"), std::set<std::string>{"LmrEventsStagingFile.csv_2023-01-01-08-00-00-000_ready"});
  EXPECT_EQ(ReadFile(FFolder / "LmrEventsStagingFile.csv_2023-01-01-10-00-00-000_ready"), "a");
}

TEST_F(StagingTest, NeverHandedOverWithIntervalMinusOneUntilTheNextStart) {
  ASSERT_TRUE(FStaging.StartStaging(FFolder.Path(), -1, 1000));
  TLmrEvent e;
  FillEvent(e, "excel.exe", "Book1");
  FStaging.AppendEventToEventsStagingFile(e);
  const std::string open = FStaging.CurrentStagingFilePath();
  TLmrEventStaging restarted(FClock, FZone);
  FClock.Advance(3600000);
  ASSERT_TRUE(restarted.StartStaging(FFolder.Path(), -1, 1000));
  EXPECT_TRUE(std::filesystem::exists(open + "_ready"));
}

// ---- bulk export ----

TConfigBulkExportProperties Profile(const std::string& name, const std::string& folder, const std::string& type,
                                    int interval, int maxFiles = 100) {
  TConfigBulkExportProperties p;
  p.confbexprop_enabled = true;
  p.confbexprop_name = name;
  p.confbexprop_folder = folder;
  p.confbexprop_folder_max_files = maxFiles;
  p.confbexprop_data_type = type;
  p.confbexprop_data_format = "SQL";
  p.confbexprop_update_interval = interval;
  p.confbexprop_file_name_template = name + "Export";
  return p;
}

TEST_F(StagingTest, ExportFilesAreWrittenPerProfileTypeAndClosedAfterTheirInterval) {
  auto profiles = std::make_unique<TConfigBulkExport>();
  profiles->Add(Profile("Events", FFolder / "ev", "DexEvent", 60));
  profiles->Add(Profile("Configs", FFolder / "cc", "ComputerConfig", 60));
  EXPECT_FALSE(profiles->Add(Profile("EVENTS", FFolder / "x", "DexEvent", 60)));  // name ignores case
  EXPECT_TRUE(Logged(etWarning, "ConfigBulkExport.LoadFromDBTable Error: Duplicate entry: EVENTS"));
  std::filesystem::create_directories(FFolder / "ev");
  WriteFile(FFolder / "ev/EventsExport_2023-01-01-00-00-00-000_wip", "left open");
  FStaging.InitialiseBulkExport(std::move(profiles));
  EXPECT_EQ(FileNames(FFolder / "ev"), std::set<std::string>{"EventsExport_2023-01-01-00-00-00-000"});
  EXPECT_TRUE(std::filesystem::is_directory(FFolder / "cc"));

  TLmrEvent e;
  FillEvent(e, "excel.exe", "Book1");
  {
    std::lock_guard<std::mutex> lock(FStaging.BulkExportCritSect());
    FStaging.AppendEventToEventsBulkExportFiles(e);
    FStaging.AppendEventToEventsBulkExportFiles(e);
  }
  const std::string wip = FFolder / "ev/EventsExport_2023-11-14-23-13-20-000_wip";
  const std::string row = Row("excel.exe", "Book1");
  EXPECT_EQ(ReadFile(wip), TLmrEventStaging::BuildEventsStagingInsertSQL() + " (" + row + ")\r\n, (" + row + ")\r\n");
  EXPECT_TRUE(FileNames(FFolder / "cc").empty());

  FClock.Advance(60999);
  FStaging.CheckBulkExportStatus();
  EXPECT_TRUE(std::filesystem::exists(wip));
  FClock.Advance(1);
  FStaging.CheckBulkExportStatus();
  EXPECT_FALSE(std::filesystem::exists(wip));
  EXPECT_TRUE(std::filesystem::exists(FFolder / "ev/EventsExport_2023-11-14-23-13-20-000"));
  EXPECT_EQ(FStaging.BulkExport()->Profiles().at("events").BulkExportFilePathCurrent,
            FFolder / "ev/EventsExport_2023-11-14-23-14-21-000_wip");
}

TEST_F(StagingTest, ConfigChangeRowsGoOnlyToComputerConfigProfiles) {
  auto profiles = std::make_unique<TConfigBulkExport>();
  profiles->Add(Profile("Events", FFolder / "ev", "DexEvent", 60));
  profiles->Add(Profile("Configs", FFolder / "cc", "ComputerConfig", 60));
  FStaging.InitialiseBulkExport(std::move(profiles));
  TLmrEvent e;
  FillEvent(e, "", "");
  e.FEventType = "ConfigChange";
  e.FHardwareConfigHash = "H1";
  {
    std::lock_guard<std::mutex> lock(FStaging.BulkExportCritSect());
    FStaging.AppendComputerConfigToBulkExportFiles(e);
  }
  EXPECT_TRUE(FileNames(FFolder / "ev").empty());
  TLmrEvent copy;
  FillEvent(copy, "", "");
  copy.FEventType = "ConfigChange";
  copy.FHardwareConfigHash = "H1";
  EXPECT_EQ(ReadFile(FFolder / "cc/ConfigsExport_2023-11-14-23-13-20-000_wip"),
            TLmrEventStaging::BuildEventsStagingInsertSQL() + " (" + copy.ConfLogFieldsOnlyToCSV() + ")\r\n");
}

TEST_F(StagingTest, ProfilesWithUnsafeFolderOrTemplateAreSkipped) {
  auto profiles = std::make_unique<TConfigBulkExport>();
  auto bad1 = Profile("Climb", FFolder / "ev", "DexEvent", 60);
  bad1.confbexprop_file_name_template = "../outside";
  auto bad2 = Profile("Relative", "relative/folder", "DexEvent", 60);
  auto bad3 = Profile("Dots", FFolder / "ev/../../etc", "DexEvent", 60);
  profiles->Add(bad1);
  profiles->Add(bad2);
  profiles->Add(bad3);
  profiles->Add(Profile("Good", FFolder / "ev", "DexEvent", 60));
  FStaging.InitialiseBulkExport(std::move(profiles));
  ASSERT_EQ(FStaging.BulkExport()->Profiles().size(), 1u);
  EXPECT_EQ(FStaging.BulkExport()->Profiles().begin()->first, "Good");
  EXPECT_TRUE(Logged(etWarning, "InitialiseBulkExport Warning: Profile Climb skipped"));
}

TEST_F(StagingTest, ExportFolderFullWritesNothingForThatProfile) {
  auto profiles = std::make_unique<TConfigBulkExport>();
  profiles->Add(Profile("Events", FFolder / "ev", "DexEvent", 60, 1));
  std::filesystem::create_directories(FFolder / "ev");
  WriteFile(FFolder / "ev/someone_elses_file", "x");
  FStaging.InitialiseBulkExport(std::move(profiles));
  TLmrEvent e;
  FillEvent(e, "excel.exe", "Book1");
  std::lock_guard<std::mutex> lock(FStaging.BulkExportCritSect());
  FStaging.AppendEventToEventsBulkExportFiles(e);
  EXPECT_EQ(FileNames(FFolder / "ev"), std::set<std::string>{"someone_elses_file"});
}

}  // namespace
}  // namespace lmr
