#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <pqxx/pqxx>
#include <thread>

#include "Clock.h"
#include "DBRoutinesLib.h"
#include "Debug.h"
#include "FakeClock.h"
#include "FakeSecretProtector.h"
#include "FilterLmrEventFilesThread.h"
#include "LmrServerJSONConfig.h"
#include "MemorySinks.h"
#include "ServerDBTest.h"
#include "StagingTestFiles.h"

using namespace lmr;
using namespace lmr::stagingtest;
namespace fs = std::filesystem;

namespace {

// Each reading of the time is a quarter second later.
class TSteppingClock : public platform::IClock {
public:
  int64_t NowUtcMs() const override { return FNow += 250; }
  int64_t TickMs() const override { return FNow; }
  void SleepMs(int64_t ms) const override { FNow += ms; }

private:
  mutable std::atomic<int64_t> FNow{1700000000000LL};
};

class StagingLoaderTest : public testdb::TDBTest {
protected:
  void SetUp() override {
    TDBTest::SetUp();
    if (IsSkipped()) return;
    FDBs.Name("lmrcfg_ld_", "lmrlog_ld_");
    FDBs.Into(FSettings);
    FRoot = fs::temp_directory_path() / ("lmr_loader_" + FDBs.Tag);
    FStaging = FRoot / "LmrData";
    fs::create_directories(FStaging);
    TLmrDBConnection rw, ro;
    std::string error;
    ASSERT_TRUE(OpenLmrConfigDatabase(rw, ro, FSettings, error, true, LMR_SQL_DIR, FClock)) << error;
    ASSERT_TRUE(OpenLmrLogDatabase(rw, ro, FSettings, error, true, LMR_SQL_DIR, FClock)) << error;
    FContext.Settings = &FSettings;
    FContext.AppExePath = LMR_SQL_DIR;
    FContext.StagingFolder = FStaging.string();
    FContext.DumpFileBasePath = (FStaging / "FileEventsStagingFileOnErrorDump.txt").string();
    FContext.Clock = &FClock;
  }
  void TearDown() override {
    FLoader.reset();
    if (!FDBs.Config.empty()) {
      FDBs.Drop();
      std::error_code ec;
      fs::remove_all(FRoot, ec);
    }
    TDBTest::TearDown();
  }

  TFilterLmrEventFilesThread& Loader() {
    if (!FLoader) {
      FLoader = std::make_unique<TFilterLmrEventFilesThread>(FContext);
      EXPECT_TRUE(FLoader->OpenDatabases());
    }
    return *FLoader;
  }
  std::string LogConnInfo() const { return "dbname=" + FSettings.FLogDBName; }
  int64_t Count(const std::string& where = "true") {
    pqxx::connection c(LogConnInfo());
    pqxx::nontransaction tx(c);
    return tx.exec1("SELECT count(*) FROM log_dex_events WHERE " + where)[0].as<int64_t>();
  }
  std::string Staged(const std::string& stamp, const std::string& text) {
    const std::string path = (FStaging / ("LmrEventsStagingFile.csv_" + stamp + "_ready")).string();
    WriteFile(path, text);
    return path;
  }

  platform::testing::TFakeSecretProtector FProt;
  TLmrServerJSONConfig FSettings{FProt};
  platform::testing::TFakeClock FClock;
  testdb::TServerDatabases FDBs;
  fs::path FRoot, FStaging;
  TWorkerContext FContext;
  std::unique_ptr<TFilterLmrEventFilesThread> FLoader;
};

TEST_F(StagingLoaderTest, RowsAreStoredExactlyOnceAndTheFileIsDeleted) {
  const std::string nan =
      EventRow(3, "Title", [](TLmrEvent& e) { e.FActiveTime = std::numeric_limits<float>::quiet_NaN(); });
  const std::string path =
      Staged("2024-03-01-10-00-00-000", FileText({EventRow(1, kNastyTitle), EventRow(2), nan}));
  const std::string open = (FStaging / "LmrEventsStagingFile.csv_2024-03-01-10-00-06-000").string();
  WriteFile(open, FileText({EventRow(9)}));
  fs::create_directories(FStaging / "sub");
  const std::string nested = (FStaging / "sub" / "LmrEventsStagingFile.csv_2024-03-01-10-00-07-000_ready").string();
  WriteFile(nested, FileText({EventRow(8)}));

  Loader().ProcessStagingFiles();
  Loader().ProcessStagingFiles();  // nothing left to load twice

  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(open));    // still being written
  EXPECT_TRUE(fs::exists(nested));  // not in the staging folder itself
  EXPECT_EQ(Count(), 3);
  pqxx::connection c(LogConnInfo());
  pqxx::nontransaction tx(c);
  auto row = tx.exec1(
      "SELECT lfue_window_title, lfue_computer_name, lfue_event_time::text, lfue_portable, lfue_active_time "
      "FROM log_dex_events WHERE lfue_epoch_timestamp = 1700000000001");
  EXPECT_EQ(row[0].as<std::string>(), kNastyTitle);
  EXPECT_EQ(row[1].as<std::string>(), "pc-1");
  EXPECT_EQ(row[2].as<std::string>(), "2024-03-01 10:00:01");
  EXPECT_FALSE(row[3].as<bool>());
  EXPECT_FLOAT_EQ(row[4].as<float>(), 1.5f);
  EXPECT_FLOAT_EQ(tx.exec1("SELECT lfue_active_time FROM log_dex_events WHERE lfue_epoch_timestamp = 1700000000003")[0]
                      .as<float>(),
                  0.0f);
  // The fake clock stood still: a load of 0 ms writes no rate entry.
  EXPECT_FALSE(FDebug.Contains("Bulk UX Event Insert"));
}

TEST_F(StagingLoaderTest, RateEntryGivesCountTimeAndRate) {
  TSteppingClock clock;
  FContext.Clock = &clock;
  Staged("2024-03-01-10-00-00-000", FileText({EventRow(1), EventRow(2), EventRow(3)}));
  Loader().ProcessStagingFiles();
  EXPECT_TRUE(FDebug.Contains("Bulk UX Event Insert: EventCount: 3 in 250ms. Rate: 12"));
}

TEST_F(StagingLoaderTest, MalformedRowGoesToTheRejectsFileAndTheOthersLoad) {
  std::string bad = EventRow(2);
  bad.replace(bad.find(",False,"), 7, ",Maybe,");
  const std::string name = "LmrEventsStagingFile.csv_2024-03-01-10-00-00-000_ready";
  const std::string path = Staged("2024-03-01-10-00-00-000", FileText({EventRow(1), bad, EventRow(3)}));

  Loader().ProcessStagingFiles();

  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Count("lfue_epoch_timestamp = 1700000000002"), 0);
  const fs::path rejects = FRoot / "StagingErrors" / (name + "_rejects.txt");
  ASSERT_TRUE(fs::exists(rejects));
  EXPECT_EQ(ReadFile(rejects.string()),
            "File: " + name + "\r\nReason: column lfue_portable: not True or False: Maybe\r\nRow: (" + bad + ")\r\n\r\n");
}

TEST_F(StagingLoaderTest, RowTheDatabaseRefusesIsSetAsideAndCanBeLoadedAgainAfterAFix) {
  std::string refused = EventRow(2);  // a date PostgreSQL has no year for
  refused.replace(refused.find("'2024-03-01 10:00:02'"), 21, "'0000-03-01 10:00:02'");
  const std::string name = "LmrEventsStagingFile.csv_2024-03-01-10-00-00-000_ready";
  Staged("2024-03-01-10-00-00-000", FileText({EventRow(1), refused, EventRow(3)}));

  Loader().ProcessStagingFiles();

  EXPECT_EQ(Count(), 2);
  const std::string rejects = ReadFile((FRoot / "StagingErrors" / (name + "_rejects.txt")).string());
  EXPECT_NE(rejects.find("out of range"), std::string::npos) << rejects;
  EXPECT_NE(rejects.find("'0000-03-01 10:00:02'"), std::string::npos);
  // The refused row waits as a staging file of its own; mended and moved back, it loads.
  const fs::path reload = FRoot / "StagingErrors" / "LmrEventsStagingFile.csv_2024-03-01-10-00-00-000_rejects_ready";
  std::string text = ReadFile(reload.string());
  EXPECT_EQ(text, FileText({refused}));
  text.replace(text.find("'0000-03-01"), 11, "'2024-03-01");
  WriteFile((FStaging / reload.filename()).string(), text);
  fs::remove(reload);
  Loader().ProcessStagingFiles();
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Count("lfue_epoch_timestamp = 1700000000002"), 1);
}

// Files of many pieces (the loader hands each parsed piece to COPY while it parses the next): every
// good row stored once with the file's record, wherever in the file the bad rows sit.
TEST_F(StagingLoaderTest, RowsOfLargeFilesAreStoredOnceWhereverTheBadRowsSit) {
  const std::string title(400, 't');
  const auto malformed = [&](int n) {
    std::string row = EventRow(n, title);
    row.replace(row.find(",False,"), 7, ",Maybe,");
    return row;
  };
  const auto refused = [&](int n) {  // a date PostgreSQL has no year for
    std::string row = EventRow(n, title);
    row.replace(row.find("'2024-03-01 10:00:"), 11, "'0000-03-01");
    return row;
  };
  struct TCase {
    const char* Name;
    std::function<std::string(int)> Row;  // the row at position n
    int Rows;
    int64_t Stored;
    int Rejected;
  };
  const int kRows = 900;  // about ten pieces
  const TCase cases[] = {
      {"all good", [&](int n) { return EventRow(n, title); }, kRows, kRows, 0},
      {"malformed rows in the first, a middle and the last piece",
       [&](int n) { return n == 0 || n == 450 || n == kRows - 1 ? malformed(n) : EventRow(n, title); }, kRows,
       kRows - 3, 3},
      {"rows the database refuses in a middle and the last piece, one malformed",
       [&](int n) {
         return n == 500 || n == kRows - 1 ? refused(n) : n == 7 ? malformed(n) : EventRow(n, title);
       },
       kRows, kRows - 3, 3},
      {"no good row", malformed, 200, 0, 200},
  };
  int stamp = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      pqxx::connection conn(LogConnInfo());
      pqxx::nontransaction(conn).exec("TRUNCATE log_dex_events, log_dex_loaded_files");
    }
    std::vector<std::string> rows;
    for (int n = 0; n < c.Rows; ++n) rows.push_back(c.Row(n));
    const std::string when = "2024-03-01-10-00-0" + std::to_string(stamp++) + "-000";
    const std::string name = "LmrEventsStagingFile.csv_" + when + "_ready";
    const std::string text = FileText(rows);
    ASSERT_GT(text.size(), 150000u);
    const std::string path = Staged(when, text);

    Loader().ProcessStagingFiles();

    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Count(), c.Stored);
    EXPECT_EQ(Count("lfue_window_title = repeat('t', 400)"), c.Stored);
    pqxx::connection conn(LogConnInfo());
    pqxx::nontransaction tx(conn);
    const auto record = tx.exec("SELECT lfile_name, lfile_row_count FROM log_dex_loaded_files");
    if (c.Stored == 0) {
      EXPECT_EQ(record.size(), 0u);
    } else {
      ASSERT_EQ(record.size(), 1u);
      EXPECT_EQ(record[0][0].as<std::string>(), name);
      EXPECT_EQ(record[0][1].as<int64_t>(), c.Stored);
    }
    const fs::path reload = FRoot / "StagingErrors" / ("LmrEventsStagingFile.csv_" + when + "_rejects_ready");
    if (c.Rejected == 0) {
      EXPECT_FALSE(fs::exists(reload));
      continue;
    }
    const std::string reasons = ReadFile((FRoot / "StagingErrors" / (name + "_rejects.txt")).string());
    size_t count = 0;
    for (size_t at = reasons.find("\r\nRow: ("); at != std::string::npos; at = reasons.find("\r\nRow: (", at + 1))
      ++count;
    EXPECT_EQ(count, static_cast<size_t>(c.Rejected));
    EXPECT_EQ(StagingRowTexts(ReadFile(reload.string())).size(), static_cast<size_t>(c.Rejected));
  }
}

TEST_F(StagingLoaderTest, LongEndpointTextsAreStoredWhole) {
  const std::string t300(300, 'g');
  const std::vector<std::pair<const char*, std::function<void(TLmrEvent&)>>> cases = {
      {"lfue_user_groups", [&](TLmrEvent& e) { e.FUserGroups = t300; }},
      {"lfue_exe_path", [&](TLmrEvent& e) { e.FExePath = t300; }},
      {"lfue_exe_name", [&](TLmrEvent& e) { e.FExeName = t300; }},
      {"lfue_computer_name", [&](TLmrEvent& e) { e.FComputerName = t300; }},
      {"lfue_window_class", [&](TLmrEvent& e) { e.FWindowClass = t300; }},
  };
  std::vector<std::string> rows;
  for (size_t i = 0; i < cases.size(); ++i) rows.push_back(EventRow(static_cast<int>(i) + 1, "Title", cases[i].second));
  Staged("2024-03-01-10-00-00-000", FileText(rows));
  Loader().ProcessStagingFiles();
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Count(std::string(cases[i].first) + " = '" + t300 + "' AND lfue_epoch_timestamp = " +
                    std::to_string(1700000000001LL + static_cast<int64_t>(i))),
              1)
        << cases[i].first;
  EXPECT_FALSE(fs::exists(FRoot / "StagingErrors"));
}

TEST_F(StagingLoaderTest, FileMetAgainAfterItsCommitIsNotLoadedTwice) {
  const std::string text = FileText({EventRow(1), EventRow(2)});
  const std::string path = Staged("2024-03-01-10-00-00-000", text);
  Loader().ProcessStagingFiles();
  ASSERT_FALSE(fs::exists(path));
  // As if the loader had stopped between the commit and the removal.
  WriteFile(path, text);
  Loader().ProcessStagingFiles();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Count(), 2);
  EXPECT_TRUE(FDebug.Contains("ProcessStagingFiles Warning: Staging file already loaded, not loaded again: " + path));
  // Another file under the same name is other rows: it loads.
  WriteFile(path, FileText({EventRow(3)}));
  Loader().ProcessStagingFiles();
  EXPECT_EQ(Count(), 3);
}

TEST_F(StagingLoaderTest, FileThatIsNotAStagingFileIsMovedAsideUnrun) {
  const std::string path = Staged("2024-03-01-10-00-00-000", "DROP TABLE log_dex_events");
  Loader().ProcessStagingFiles();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(FRoot / "StagingErrors" / fs::path(path).filename()));
  EXPECT_EQ(Count(), 0);  // the table is still there
}

TEST_F(StagingLoaderTest, DatabaseGoneDuringALoadLosesNothingAndLoadsOnce) {
  const std::string path =
      Staged("2024-03-01-10-00-00-000", FileText({EventRow(1), EventRow(2), EventRow(3)}));
  TFilterLmrEventFilesThread& loader = Loader();
  const int pid = pqxx::nontransaction(loader.Connections().LogRW.Conn()).exec1("SELECT pg_backend_pid()")[0].as<int>();

  // The table is locked so the load waits inside its transaction; then its server process ends.
  pqxx::connection locker(LogConnInfo());
  pqxx::work lock(locker);
  lock.exec("LOCK TABLE log_dex_events IN ACCESS EXCLUSIVE MODE");
  std::thread pass([&] { loader.ProcessStagingFiles(); });
  pqxx::connection admin(LogConnInfo());
  for (int i = 0; i < 500; ++i) {
    pqxx::nontransaction q(admin);
    if (!q.exec_params("SELECT 1 FROM pg_stat_activity WHERE pid = $1 AND wait_event_type = 'Lock'", pid).empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pqxx::nontransaction(admin).exec_params("SELECT pg_terminate_backend($1)", pid);
  pass.join();
  lock.abort();

  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(FDebug.Contains("ProcessStagingFiles Warning: Database connection lost, staging file kept: " + path));

  loader.ProcessStagingFiles();  // reconnects
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Count("lfue_epoch_timestamp = 1700000000002"), 1);
}

// A worker busy with a statement that would run for an hour.
class TSleepingWorker : public TLmrWorkerThread {
public:
  explicit TSleepingWorker(const TWorkerContext& context) : TLmrWorkerThread("TSleepingWorker"), FContext(context) {}
  ~TSleepingWorker() override {
    SetProcessingComplete();
    WaitFor();
  }
  std::string SleepError, LaterError;

protected:
  void Execute() override {
    CancelOnFinish(&FConns);
    if (!OpenWorkerDatabases(FConns, FContext, "TSleepingWorker")) return;
    try {
      pqxx::nontransaction(FConns.LogRO.Conn()).exec("SELECT pg_sleep(3600)");
    } catch (const std::exception& e) {
      SleepError = e.what();
    }
    try {
      pqxx::nontransaction(FConns.LogRW.Conn()).exec("SELECT 1");
    } catch (const std::exception& e) {
      LaterError = e.what();
    }
    FConns.DisconnectAll();
  }

private:
  TWorkerContext FContext;
  TWorkerDBConnections FConns;
};

TEST_F(StagingLoaderTest, StopCancelsTheRunningStatementAndEveryLaterOne) {
  TSleepingWorker worker(FContext);
  worker.Resume();
  pqxx::connection admin(LogConnInfo());
  bool sleeping = false;
  for (int i = 0; i < 500 && !sleeping; ++i) {
    sleeping = !pqxx::nontransaction(admin).exec("SELECT 1 FROM pg_stat_activity WHERE query = 'SELECT pg_sleep(3600)'").empty();
    if (!sleeping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(sleeping);
  worker.SetProcessingComplete();
  worker.WaitFor();
  EXPECT_NE(worker.SleepError.find("canceling statement due to user request"), std::string::npos) << worker.SleepError;
  EXPECT_NE(worker.LaterError.find("the service is stopping"), std::string::npos) << worker.LaterError;
}

TEST_F(StagingLoaderTest, WorkerThatCannotOpenItsDatabaseEndsUnfinished) {
  FSettings.FLogDBName = "lmrlog_missing_" + std::to_string(::getpid());
  TFilterLmrEventFilesThread loader(FContext);
  loader.Resume();
  loader.WaitFor();
  EXPECT_TRUE(loader.Ended());
  EXPECT_FALSE(loader.ThreadFinished());
  EXPECT_TRUE(FDebug.Contains("TFilterLmrEventFilesThread.Execute Error:"));
}

TEST_F(StagingLoaderTest, WorkerLoadsUntilToldToFinish) {
  const std::string path = Staged("2024-03-01-10-00-00-000", FileText({EventRow(1)}));
  TFilterLmrEventFilesThread loader(FContext);
  loader.Resume();
  for (int i = 0; i < 500 && fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  loader.SetProcessingComplete();
  loader.WaitFor();
  EXPECT_TRUE(loader.ThreadFinished());
  EXPECT_EQ(Count(), 1);
}

}  // namespace
