#pragma once
// Bulk-export profiles (table config_bulk_export_props), keyed by profile name ignoring case.
#include <cstdint>
#include <map>
#include <string>

#include "CaseInsensitiveLess.h"

namespace pqxx {
class connection_base;
}

namespace lmr {

struct TConfigBulkExportProperties {
  int64_t confbexprop_id = 0;
  bool confbexprop_enabled = false;
  std::string confbexprop_name;
  std::string confbexprop_folder;
  int32_t confbexprop_folder_max_files = 0;
  std::string confbexprop_data_type;  // "DexEvent" or "ComputerConfig"
  std::string confbexprop_data_format;
  int32_t confbexprop_update_interval = 0;
  std::string confbexprop_file_name_template;
  std::string BulkExportFilePathRoot;
  std::string BulkExportFilePathCurrent;
  int64_t BulkExportFileCreatedUtcMs = 0;  // when this service created the current file; 0: not yet
};

using TConfigBulkExportMap = std::map<std::string, TConfigBulkExportProperties, TCaseInsensitiveLess>;

class TConfigBulkExport {
public:
  TConfigBulkExport() = default;
  // Keeps the connection (not owned) and loads the table.
  explicit TConfigBulkExport(pqxx::connection_base& conn);
  // Reads the table when nothing is loaded yet; false when the read failed.
  bool LoadFromDBTable();
  // Adds an enabled profile (duplicates are refused with the warning of the table load).
  bool Add(const TConfigBulkExportProperties& record);
  TConfigBulkExportMap& Profiles() { return FProfiles; }
  const TConfigBulkExportMap& Profiles() const { return FProfiles; }

private:
  pqxx::connection_base* FConn = nullptr;
  TConfigBulkExportMap FProfiles;
};

}  // namespace lmr
