#include "ReportTemplateInstall.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "Debug.h"
#include "LmrHTMLReportExpander.h"
#include "LmrLibFiles.h"
#include "LmrLibSystem.h"
#include "ProcessTable.h"

namespace fs = std::filesystem;

namespace lmr {

int InstallShippedReportTemplates(const std::string& shippedFolder, const std::string& reportsFolder) {
  int installed = 0;
  try {
    std::vector<std::string> shipped;
    FindFilesInFolder(shippedFolder, "*.REPORT_TEMPLATE", false, shipped);
    if (shipped.empty()) return 0;
    fs::create_directories(reportsFolder);
    for (const auto& source : shipped) {
      const std::string name = fs::path(source).filename().string();
      const std::string target = (fs::path(reportsFolder) / name).string();
      std::error_code ec;
      if (fs::exists(fs::symlink_status(target, ec))) continue;  // kept, edited or not
      std::string text, error;
      if (!ReadReportTemplateFile(source, text, error)) {
        ReportFailure("InstallShippedReportTemplates", error, etWarning);
        continue;
      }
      // Written whole under a temporary name, then linked to its name only while that is free.
      std::random_device rd;
      const std::string temp = target + ".install" + std::to_string(platform::OwnProcessId()) + "_" + std::to_string(rd());
      if (!WriteFileWhole(temp, text, 0644, error)) {
        ReportFailure("InstallShippedReportTemplates", error, etWarning);
        continue;
      }
      std::error_code linkError, ignored;
      fs::create_hard_link(temp, target, linkError);
      const bool linked = !linkError;
      const int err = linkError.value();
      fs::remove(temp, ignored);
      if (linked) {
        ++installed;
        WriteErrorOrDiagnosticEntry("InstallShippedReportTemplates Info: Report template installed: " + target,
                                    etInformation, 1);
      } else if (err != EEXIST) {
        ReportFailure("InstallShippedReportTemplates", "cannot create " + target + ": " + std::strerror(err),
                      etWarning);
      }
    }
  } catch (const std::exception& e) {
    ReportException("InstallShippedReportTemplates", e, etWarning);
  }
  return installed;
}

}  // namespace lmr
