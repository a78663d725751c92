#include "FilterLmrEventFilesThread.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <pqxx/pqxx>
#include <pqxx/tablewriter>

#include "Clock.h"
#include "DBRoutinesLib.h"
#include "Debug.h"
#include "FaultPoint.h"
#include "LmrLib.h"
#include "LmrDateConvLib.h"
#include "LmrLibFiles.h"
#include "LmrLibSystem.h"
#include "LmrMask.h"
#include "LmrServerJSONConfig.h"
#include "ProcessMetrics.h"
#include "LmrStagingFile.h"

namespace fs = std::filesystem;

namespace lmr {

namespace {

constexpr const char* kClassName = "TFilterLmrEventFilesThread";
constexpr const char* kStagingMask = "LmrEventsStagingFile.csv_*_ready";
constexpr size_t kCopyChunk = 1 << 20;
// The loader parses this much COPY text, hands it to COPY, and parses the next piece while the
// server stores the last one.
constexpr size_t kStreamPiece = 64 << 10;
constexpr size_t kKeptTextBuffer = 64 << 20;

std::string CallStack() { return platform::CurrentCallStack(); }

// yyyy-mm-dd-hh-nn-ss-zzz of the local time now.
std::string LocalFileTimeStamp() {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(NowLocalDateTime(), y, mo, d, h, mi, s, ms);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d-%02d-%02d-%03d", y, mo, d, h, mi, s, ms);
  return buf;
}

// Connection failures (class 08), the server shutting down or starting (57P01..57P03), a cancel.
bool IsConnectionError(const std::exception& e, TLmrDBConnection& conn) {
  if (dynamic_cast<const pqxx::broken_connection*>(&e)) return true;
  if (dynamic_cast<const pqxx::in_doubt_error*>(&e)) return true;
  if (const auto* sql = dynamic_cast<const pqxx::sql_error*>(&e)) {
    const std::string& state = sql->sqlstate();
    // 57014: cancelled because the service stops; the file is loaded at the next start.
    if (state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0 || state == "57014") return true;
  }
  try {
    return !conn.Connected() || !conn.Conn().is_open();
  } catch (...) {
    return true;
  }
}

// Rejected rows go back to the staging folder later: they must survive a power cut like staging files.
bool WriteWholeFile(const std::string& path, const std::string& text) {
  std::string error;
  return WriteFileWhole(path, text, 0644, error, TFolderSync::Yes);
}

std::string FloatShortest(float value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// Writes rows [from, to) of the COPY data through one COPY.
void CopyRange(pqxx::transaction_base& tx, const TStagingParseResult& parsed, size_t from, size_t to) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const auto& cols = StagingColumns();
  pqxx::tablewriter writer(tx, "log_dex_events", cols.begin(), cols.end());
  size_t start = from == 0 ? 0 : parsed.RowEnds[from - 1];
  size_t row = from;
  while (row < to) {
    // Whole rows up to about one chunk; the writer ends each piece with a line feed.
    size_t last = row;
    while (last + 1 < to && parsed.RowEnds[last + 1] - start <= kCopyChunk) ++last;
    const size_t end = parsed.RowEnds[last];
    writer.write_raw_line(parsed.CopyData.substr(start, end - start - 1));
    start = end;
    row = last + 1;
  }
  writer.complete();
#pragma GCC diagnostic pop
}

// One piece of COPY lines (each ending "\n") into a running COPY.
void WritePiece(pqxx::tablewriter& writer, std::string& piece) {
  if (piece.empty()) return;
  piece.pop_back();  // the writer ends the piece with its line feed
  writer.write_raw_line(piece);
  piece.clear();
}

}  // namespace

TFilterLmrEventFilesThread::TFilterLmrEventFilesThread(const TWorkerContext& context)
    : TLmrWorkerThread(kClassName), FContext(context) {}

TFilterLmrEventFilesThread::~TFilterLmrEventFilesThread() {
  SetProcessingComplete();
  WaitFor();
  FConns.DisconnectAll();
  UOutputDebugString("TFilterLmrEventFilesThread.Destroy Info: ThreadIndex: 0");
}

bool TFilterLmrEventFilesThread::OpenDatabases() { return OpenWorkerDatabases(FConns, FContext, kClassName); }

void TFilterLmrEventFilesThread::Execute() {
  SetThreadFinished(false);
  CancelOnFinish(&FConns);
  if (!OpenDatabases()) return;
  while (!ProcessingComplete()) {
    ProcessStagingFiles();
    if (WaitOrFinish(1000)) break;
  }
  FConns.DisconnectAll();
  SetThreadFinished(true);
}

std::string TFilterLmrEventFilesThread::StagingErrorsFolder() const {
  fs::path staging = fs::path(FContext.StagingFolder);
  if (!staging.has_filename()) staging = staging.parent_path();
  return (staging.parent_path() / "StagingErrors").string();
}

bool TFilterLmrEventFilesThread::EnsureLogConnection() {
  if (!FConns.LogRW.Connected()) {
    FConns.LogRW.Disconnect();
    FLoadedFilesTableChecked = false;
    if (!ConnectToLmrLogDatabase(*FContext.Settings, FConns.LogRW)) return false;
  }
  if (FLoadedFilesTableChecked) return true;
  try {
    // An older log database lacks the record of loaded files.
    pqxx::work tx(FConns.LogRW.Conn());
    tx.exec(
        "CREATE TABLE IF NOT EXISTS log_dex_loaded_files (lfile_name text NOT NULL, lfile_sha256 varchar(64) NOT "
        "NULL, lfile_row_count integer NOT NULL DEFAULT 0, lfile_loaded_time timestamp NOT NULL DEFAULT (now() AT "
        "TIME ZONE 'utc'), PRIMARY KEY (lfile_name, lfile_sha256))");
    tx.commit();
    FLoadedFilesTableChecked = true;
    return true;
  } catch (const std::exception& e) {
    ReportException("ProcessStagingFiles", e, etWarning);
    FConns.LogRW.Disconnect();
    return false;
  }
}

void TFilterLmrEventFilesThread::ProcessStagingFiles() {
  try {
    std::vector<std::string> files;
    FindFilesInFolder(FContext.StagingFolder, kStagingMask, false, files);
    if (files.empty()) return;
    std::sort(files.begin(), files.end());
    if (!EnsureLogConnection()) return;  // files stay until the database answers
    for (const auto& path : files) {
      if (ProcessingComplete()) break;
      std::error_code ec;
      if (!fs::exists(path, ec)) continue;
      std::string error;
      const TLoadResult result = LoadStagingFile(path, error);
      if (result == TLoadResult::ConnectionLost) {
        WriteErrorOrDiagnosticEntry("ProcessStagingFiles Warning: Database connection lost, staging file kept: " +
                                        path + "\r\n" + error,
                                    etWarning, 1);
        FConns.LogRW.Disconnect();
        return;
      }
      if (result == TLoadResult::Kept) continue;
      if (result == TLoadResult::AlreadyLoaded)
        WriteErrorOrDiagnosticEntry("ProcessStagingFiles Warning: Staging file already loaded, not loaded again: " + path,
                                    etWarning, 1);
      if (result == TLoadResult::Failed && !DumpFileEventsStagingFileOnError(path, error)) continue;
      if (!fs::remove(path, ec) && fs::exists(path)) {
        WriteErrorOrDiagnosticEntry(
            "ProcessStagingFiles Warning: Cannot delete staging file: " + path + "\r\n" + CallStack(), etWarning, 1);
      }
    }
  } catch (const std::exception& e) {
    ReportException("ProcessStagingFiles Exception", e);
  }
}

bool TFilterLmrEventFilesThread::BulkInsertEventsStagingFile(const std::string& path, std::string& errorText) {
  return LoadStagingFile(path, errorText) == TLoadResult::Loaded;
}

TFilterLmrEventFilesThread::TLoadResult TFilterLmrEventFilesThread::LoadStagingFile(const std::string& path,
                                                                                    std::string& errorText) {
  errorText.clear();
  std::error_code ec;
  if (!fs::exists(path, ec)) return TLoadResult::Loaded;
  // The text's buffer stays with the thread from file to file, so its memory is not mapped in afresh
  // for each one; a buffer grown past kKeptTextBuffer is given back.
  struct TKeptBuffer {
    std::string& Text;
    ~TKeptBuffer() {
      Text.clear();
      if (Text.capacity() > kKeptTextBuffer) std::string().swap(Text);
    }
  } kept{FFileText};
  std::string& text = FFileText;
  if (std::string reason; !ReadFileWhole(path, text, reason)) {
    errorText = "cannot read the file";
    ReportFailure("BulkInsertEventsStagingFile Exception", errorText + ": " + path);
    // Kept aside, never run again and never lost.
    MoveToStagingErrors(path, errorText);
    return TLoadResult::Kept;
  }
  platform::IClock& clock = *FContext.Clock;
  const int64_t start = clock.NowUtcMs();

  TStagingFileReader reader(text);
  if (!reader.HeaderError().empty()) {
    errorText = reader.HeaderError();
    WriteErrorOrDiagnosticEntry("BulkInsertEventsStagingFile Exception Warning: " + errorText + ": " + path + "\r\n" +
                                    CallStack(),
                                etWarning, 1);
    MoveToStagingErrors(path, errorText);
    return TLoadResult::Kept;
  }

  size_t rowCount = 0;
  TStagingParseResult parsed;
  std::vector<std::pair<std::string, size_t>> dbRejects;
  TLoadResult result = StreamRows(path, text, reader, parsed, rowCount, errorText);
  if (result == TLoadResult::Failed) {
    // The database refused some row: the file parsed whole, each row on its own.
    errorText.clear();
    ParseStagingFile(text, parsed);
    result = CopyRowsOneByOne(path, text, parsed, rowCount, errorText, dbRejects);
  }
  if (result == TLoadResult::AlreadyLoaded) return result;
  if (result != TLoadResult::Loaded) {
    WriteErrorOrDiagnosticEntry("BulkInsertEventsStagingFile Exception Warning: " + errorText + "\r\n" + CallStack(),
                                etWarning, 1);
    return result;
  }
  if (!parsed.Rejects.empty() || !dbRejects.empty()) {
    WriteErrorOrDiagnosticEntry("BulkInsertEventsStagingFile Warning: " +
                                    std::to_string(parsed.Rejects.size() + dbRejects.size()) +
                                    " rows rejected from " + path + ", kept in " + StagingErrorsFolder(),
                                etWarning, 1);
  }
  const int64_t elapsed = clock.NowUtcMs() - start;
  const float seconds = static_cast<float>(elapsed) / 1000.0f;
  if (seconds > 0) {
    WriteErrorOrDiagnosticEntry("Bulk UX Event Insert: EventCount: " + std::to_string(rowCount) + " in " +
                                    std::to_string(elapsed) +
                                    "ms. Rate: " + FloatShortest(static_cast<float>(rowCount) / seconds),
                                etDiagnostic, 1);
  }
  return TLoadResult::Loaded;
}

bool TFilterLmrEventFilesThread::RecordFile(pqxx::transaction_base& tx, const std::string& path,
                                            const std::string& digest, size_t rows) {
  return tx
             .exec_params(
                 "INSERT INTO log_dex_loaded_files (lfile_name, lfile_sha256, lfile_row_count) VALUES ($1, $2, $3) "
                 "ON CONFLICT DO NOTHING",
                 fs::path(path).filename().string(), digest, static_cast<int64_t>(rows))
             .affected_rows() == 1;
}

TFilterLmrEventFilesThread::TLoadResult TFilterLmrEventFilesThread::StreamRows(const std::string& path,
                                                                               const std::string& text,
                                                                               TStagingFileReader& reader,
                                                                               TStagingParseResult& parsed,
                                                                               size_t& rowCount,
                                                                               std::string& errorText) {
  rowCount = 0;
  std::string piece;
  piece.reserve(kStreamPiece + (64 << 10));
  size_t rows = reader.ReadRows(piece, kStreamPiece, parsed.RowSources, parsed.Rejects);
  // The rejects are on disk before the rows are committed, so no row is ever only in memory.
  const auto writeRejects = [&]() {
    if (parsed.Rejects.empty() || WriteRejectsFile(path, text, parsed, {})) return true;
    errorText = "cannot write the rejects file";
    WriteErrorOrDiagnosticEntry("BulkInsertEventsStagingFile Exception Warning: " + errorText + ": " + path, etWarning,
                                1);
    return false;
  };
  if (rows == 0 && reader.AtEnd()) return writeRejects() ? TLoadResult::Loaded : TLoadResult::Kept;
  std::string digest;
  try {
    pqxx::work tx(FConns.LogRW.Conn());
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      const auto& cols = StagingColumns();
      pqxx::tablewriter writer(tx, "log_dex_events", cols.begin(), cols.end());
      WritePiece(writer, piece);
      while (!reader.AtEnd()) {
        rows += reader.ReadRows(piece, kStreamPiece, parsed.RowSources, parsed.Rejects);
        WritePiece(writer, piece);
      }
      digest = GetSHA256Hash(text);  // while the server stores the last pieces
      writer.complete();
#pragma GCC diagnostic pop
    }
    if (!writeRejects()) return TLoadResult::Kept;
    if (rows == 0) return TLoadResult::Loaded;  // rolled back: nothing to store
    // False when the file was recorded before: the rows written above go with the rollback.
    if (!RecordFile(tx, path, digest, rows)) return TLoadResult::AlreadyLoaded;
    tx.commit();
    platform::FaultPoint("StagingFileCommitted");
    rowCount = rows;
    return TLoadResult::Loaded;
  } catch (const std::exception& e) {
    errorText = e.what();
    if (IsConnectionError(e, FConns.LogRW)) return TLoadResult::ConnectionLost;
    return TLoadResult::Failed;
  }
}

TFilterLmrEventFilesThread::TLoadResult TFilterLmrEventFilesThread::CopyRowsOneByOne(
    const std::string& path, const std::string& text, const TStagingParseResult& parsed, size_t& rowCount,
    std::string& errorText, std::vector<std::pair<std::string, size_t>>& dbRejects) {
  rowCount = 0;
  const size_t n = parsed.RowCount();
  const std::string digest = GetSHA256Hash(text);
  // Each row on its own, in one transaction, so that only the refused rows are set aside.
  try {
    pqxx::work tx(FConns.LogRW.Conn());
    std::vector<std::pair<std::string, size_t>> refused;
    size_t loaded = 0;
    for (size_t i = 0; i < n; ++i) {
      try {
        pqxx::subtransaction sub(tx, "row");
        CopyRange(sub, parsed, i, i + 1);
        sub.commit();
        ++loaded;
      } catch (const pqxx::sql_error& e) {
        if (IsConnectionError(e, FConns.LogRW)) throw;
        refused.emplace_back(e.what(), i);
      }
    }
    if (!RecordFile(tx, path, digest, loaded)) return TLoadResult::AlreadyLoaded;
    if (!refused.empty() || !parsed.Rejects.empty()) {
      dbRejects = refused;
      if (!WriteRejectsFile(path, text, parsed, dbRejects)) {
        errorText = "cannot write the rejects file";
        return TLoadResult::Kept;
      }
    }
    tx.commit();
    platform::FaultPoint("StagingFileCommitted");
    rowCount = loaded;
    return TLoadResult::Loaded;
  } catch (const std::exception& e) {
    errorText = e.what();
    return IsConnectionError(e, FConns.LogRW) ? TLoadResult::ConnectionLost : TLoadResult::Failed;
  }
}

bool TFilterLmrEventFilesThread::WriteRejectsFile(const std::string& stagingPath, std::string_view text,
                                                  const TStagingParseResult& parsed,
                                                  const std::vector<std::pair<std::string, size_t>>& dbRejects) {
  try {
    const std::string folder = StagingErrorsFolder();
    fs::create_directories(folder);
    const std::string name = fs::path(stagingPath).filename().string();
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // offsets are past the mark
    std::string reasons;
    std::vector<std::string> rows;
    for (const auto& r : parsed.Rejects) {
      reasons += "File: " + name + "\r\nReason: " + r.Reason + "\r\nRow: " + r.RowText + "\r\n";
      rows.push_back(r.RowText);
    }
    for (const auto& [reason, index] : dbRejects) {
      const auto& [from, length] = parsed.RowSources[index];
      rows.emplace_back(text.substr(from, length));
      reasons += "File: " + name + "\r\nReason: " + reason + "\r\nRow: " + rows.back() + "\r\n";
    }
    // The rows as a staging file: moved back into the staging folder it is loaded like any other.
    std::string reload = StagingInsertHeader() + " ";
    for (size_t i = 0; i < rows.size(); ++i) {
      std::string row = rows[i];
      if (row.size() < 2 || row.compare(row.size() - 2, 2, "\r\n") != 0) row += "\r\n";
      reload += (i ? ", " : "") + row;
    }
    std::string stem = name;
    if (stem.size() > 6 && stem.compare(stem.size() - 6, 6, "_ready") == 0) stem.resize(stem.size() - 6);
    return WriteWholeFile((fs::path(folder) / (name + "_rejects.txt")).string(), reasons) &&
           WriteWholeFile((fs::path(folder) / (stem + "_rejects_ready")).string(), reload);
  } catch (const std::exception& e) {
    ReportException("WriteRejectsFile", e);
    return false;
  }
}

bool TFilterLmrEventFilesThread::MoveToStagingErrors(const std::string& path, const std::string& reason) {
  try {
    const std::string folder = StagingErrorsFolder();
    fs::create_directories(folder);
    const fs::path target = fs::path(folder) / fs::path(path).filename();
    fs::rename(path, target);
    WriteErrorOrDiagnosticEntry("ProcessStagingFiles Warning: Staging file moved to " + target.string() + ": " + reason,
                                etWarning, 1);
    return true;
  } catch (const std::exception& e) {
    ReportException("MoveToStagingErrors", e);
    return false;
  }
}

bool TFilterLmrEventFilesThread::DumpFileEventsStagingFileOnError(const std::string& path,
                                                                  const std::string& errorText) {
  try {
    std::string text;
    std::string reason;
    if (!ReadFileWhole(path, text, reason)) throw std::runtime_error("cannot read " + path);
    text += "\r\n" + errorText;
    // Dumps sit beside the rejects so they never count as files of the staging folder.
    const std::string base = fs::path(FContext.DumpFileBasePath).filename().string();
    fs::create_directories(StagingErrorsFolder());
    const std::string dumpPath =
        (fs::path(StagingErrorsFolder()) / (base + "_" + LocalFileTimeStamp())).string();
    if (!WriteWholeFile(dumpPath, text)) throw std::runtime_error("cannot write " + dumpPath);
    WriteErrorOrDiagnosticEntry("DumpFileEventsStagingFileOnError Warning: Created dump file: " + dumpPath + "\r\n" +
                                    errorText + "\r\n" + CallStack(),
                                etWarning, 1);
    return true;
  } catch (const std::exception& e) {
    ReportException("DumpFileEventsStagingFileOnError Exception", e, etWarning);
    return false;
  }
}

}  // namespace lmr
