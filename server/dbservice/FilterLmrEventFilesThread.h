#pragma once
// The staging-file loader: brings the rows of handed-over staging files into log_dex_events.
#include <string>
#include <string_view>
#include <vector>

#include "LmrWorkerThread.h"

namespace pqxx {
class transaction_base;
}

namespace lmr {

struct TStagingParseResult;
class TStagingFileReader;

class TFilterLmrEventFilesThread : public TLmrWorkerThread {
public:
  explicit TFilterLmrEventFilesThread(const TWorkerContext& context);
  ~TFilterLmrEventFilesThread() override;

  // Outcome of loading one file.
  enum class TLoadResult {
    Loaded,          // committed (rows that did not parse went to the rejects file); delete it
    AlreadyLoaded,   // committed before (the file outlived its removal); delete it
    ConnectionLost,  // the database went away: the file stays for the next pass
    Kept,            // not loadable (unreadable, not a staging file): left or moved aside, never deleted
    Failed           // the database refused the rows: the file is dumped, then deleted
  };

  // Opens the thread's four connections (never creating the databases).
  bool OpenDatabases();
  // One pass over the staging folder.
  void ProcessStagingFiles();
  // Loads one file; false with the error text when it was not loaded.
  bool BulkInsertEventsStagingFile(const std::string& path, std::string& errorText);
  TLoadResult LoadStagingFile(const std::string& path, std::string& errorText);
  // True when the dump file was written.
  bool DumpFileEventsStagingFileOnError(const std::string& path, const std::string& errorText);

  // The folder for rejected rows and dumps: "StagingErrors" beside the staging folder.
  std::string StagingErrorsFolder() const;
  TWorkerDBConnections& Connections() { return FConns; }

protected:
  void Execute() override;

private:
  bool EnsureLogConnection();
  // Rows and the record of the file (name and SHA-256 of its text) in one transaction. The rows go to
  // COPY piece by piece as they are parsed; Failed when the database refused the rows.
  TLoadResult StreamRows(const std::string& path, const std::string& text, TStagingFileReader& reader,
                         TStagingParseResult& parsed, size_t& rowCount, std::string& errorText);
  // The same with each row on its own, so that only the rows the database refuses are set aside.
  TLoadResult CopyRowsOneByOne(const std::string& path, const std::string& text, const TStagingParseResult& parsed,
                               size_t& rowCount, std::string& errorText,
                               std::vector<std::pair<std::string, size_t>>& dbRejects);
  // False when the file was recorded before.
  static bool RecordFile(pqxx::transaction_base& tx, const std::string& path, const std::string& digest, size_t rows);
  // The rejects file (reasons, for the operator) and a staging file of the rejected rows that can be
  // moved back into the staging folder once the cause is mended.
  bool WriteRejectsFile(const std::string& stagingPath, std::string_view text, const TStagingParseResult& parsed,
                        const std::vector<std::pair<std::string, size_t>>& dbRejects);
  bool MoveToStagingErrors(const std::string& path, const std::string& reason);

  TWorkerContext FContext;
  TWorkerDBConnections FConns;
  bool FLoadedFilesTableChecked = false;  // per connection
  std::string FFileText;                  // the text of the file being loaded
};

}  // namespace lmr
