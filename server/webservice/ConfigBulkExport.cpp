#include "ConfigBulkExport.h"

#include <pqxx/pqxx>

#include "Debug.h"

namespace lmr {

namespace {

std::string Text(const pqxx::row& r, const char* name) {
  const pqxx::field f = r[name];
  return f.is_null() ? std::string() : std::string(f.c_str());
}

template <typename T>
T Number(const pqxx::row& r, const char* name) {
  const pqxx::field f = r[name];
  return f.is_null() ? T{} : f.as<T>();
}

}  // namespace

TConfigBulkExport::TConfigBulkExport(pqxx::connection_base& conn) : FConn(&conn) { LoadFromDBTable(); }

bool TConfigBulkExport::Add(const TConfigBulkExportProperties& record) {
  if (FProfiles.count(record.confbexprop_name)) {
    WriteErrorOrDiagnosticEntry("ConfigBulkExport.LoadFromDBTable Error: Duplicate entry: " + record.confbexprop_name,
                                etWarning, 1);
    return false;
  }
  if (!record.confbexprop_enabled) return false;
  FProfiles.emplace(record.confbexprop_name, record);
  return true;
}

bool TConfigBulkExport::LoadFromDBTable() {
  if (!FProfiles.empty()) return true;
  if (!FConn) return false;
  try {
    pqxx::read_transaction tx(*FConn);
    pqxx::result rows = tx.exec("SELECT * FROM config_bulk_export_props;");
    for (const auto& r : rows) {
      TConfigBulkExportProperties p;
      p.confbexprop_id = Number<int64_t>(r, "confbexprop_id");
      p.confbexprop_enabled = Number<bool>(r, "confbexprop_enabled");
      p.confbexprop_name = Text(r, "confbexprop_name");
      p.confbexprop_folder = Text(r, "confbexprop_folder");
      p.confbexprop_folder_max_files = Number<int32_t>(r, "confbexprop_folder_max_files");
      p.confbexprop_data_type = Text(r, "confbexprop_data_type");
      p.confbexprop_data_format = Text(r, "confbexprop_data_format");
      p.confbexprop_update_interval = Number<int32_t>(r, "confbexprop_update_interval");
      p.confbexprop_file_name_template = Text(r, "confbexprop_file_name_template");
      Add(p);
    }
    return true;
  } catch (const std::exception& e) {
    ReportException("ConfigBulkExport.LoadFromDBTable", e);
    return false;
  }
}

}  // namespace lmr
