#pragma once
// Report template selector and editor: the templates of the reports folder, copies under new names,
// editing, test runs over a period and saving.
#include <string>
#include <vector>

#include "LmrDateConvLib.h"

namespace pqxx {
class connection_base;
}

namespace lmr {

class TConfigServer;
class TUniServerModule;

constexpr const char* kReportTemplateExtension = ".REPORT_TEMPLATE";

// The reports folder of the server data folder, with a trailing separator.
std::string AdminReportsFolder();

// A plain file name (no folder part, no "..", no control characters).
bool IsBareFileName(const std::string& name);
// Template files directly in the folder ("*.REPORT_TEMPLATE", letter case ignored), sorted by name.
std::vector<std::string> ListReportTemplateNames(const std::string& folder);
// Refusal text of a new template name ("" when accepted); existing: the names of the selector.
std::string CheckNewReportTemplateName(const std::string& newName, const std::vector<std::string>& existing);

// "Copy Report Template": checks the new name, copies the source template to it (never over an
// existing file). False with the message to show.
bool CopyReportTemplate(const std::string& folder, const std::string& source, const std::string& newName,
                        std::string& message);
// Text of a listed template; false with the error text.
bool LoadReportTemplate(const std::string& folder, const std::string& name, std::string& text, std::string& error);
// Replaces a listed template's file with the text (UTF-8 without byte-order mark, whole file).
bool SaveReportTemplate(const std::string& folder, const std::string& name, const std::string& text,
                        std::string& error);

// "Test Report": the template expanded over the period as the report writer would; nothing is stored.
bool TestReportTemplate(pqxx::connection_base& logReadConn, const TConfigServer& serverProps,
                        const std::string& templateText, TDateTime periodEnd, TDateTime periodStart,
                        std::string& reportHTML, std::string& error);

void RegisterReportTemplateRoutes(TUniServerModule& server);

}  // namespace lmr
