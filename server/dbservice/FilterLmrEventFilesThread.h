#pragma once
// The staging-file loader: brings the rows of handed-over staging files into log_dex_events.
#include <string>
#include <vector>

#include "LmrWorkerThread.h"

namespace lmr {

struct TStagingParseResult;

class TFilterLmrEventFilesThread : public TLmrWorkerThread {
public:
  explicit TFilterLmrEventFilesThread(const TWorkerContext& context);
  ~TFilterLmrEventFilesThread() override;

  // Outcome of loading one file.
  enum class TLoadResult {
    Loaded,          // committed (rows that did not parse went to the rejects file); delete it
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
  TLoadResult CopyRows(const std::string& path, const TStagingParseResult& parsed, size_t& rowCount, std::string& errorText,
                       std::vector<std::pair<std::string, std::string>>& dbRejects);
  bool WriteRejectsFile(const std::string& stagingPath, const TStagingParseResult& parsed,
                        const std::vector<std::pair<std::string, std::string>>& dbRejects);
  bool MoveToStagingErrors(const std::string& path, const std::string& reason);

  TWorkerContext FContext;
  TWorkerDBConnections FConns;
};

}  // namespace lmr
