#include "ReportTemplates.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <random>
#include <regex>

#include "ConfigServer.h"
#include "Debug.h"
#include "LmrHTMLReportExpander.h"
#include "LmrLib.h"
#include "LmrLibFiles.h"
#include "LmrReaderRole.h"
#include "LmrServerJSONConfig.h"
#include "MainModule.h"
#include "SpecialFolders.h"
#include "WebServerModule.h"
#include "ProcessTable.h"

namespace lmr {

using namespace text;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool EndsWithText(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

bool IsListed(const std::string& folder, const std::string& name) {
  if (!IsBareFileName(name)) return false;
  auto names = ListReportTemplateNames(folder);
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string TempName(const std::string& folder) {
  std::random_device rd;
  return folder + ".copy-" + std::to_string(platform::OwnProcessId()) + "-" + std::to_string(rd());
}

// The copy is built under a temporary name and linked to its name only when that is free.
bool CopyWithoutOverwrite(const std::string& from, const std::string& to, const std::string& folder,
                          std::string& error) {
  std::string bytes;
  if (!ReadFileWhole(from, bytes, error)) return false;
  const std::string temp = TempName(folder);
  if (!WriteFileWhole(temp, bytes, ExistingFileMode(from, 0644), error)) return false;
  std::error_code linkError, ignored;
  std::filesystem::create_hard_link(temp, to, linkError);
  const bool ok = !linkError;
  if (!ok) error = std::error_code(linkError.value(), std::generic_category()).message();
  std::filesystem::remove(temp, ignored);
  return ok;
}

std::string PeriodText(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

TDateTime ParsePeriod(const std::string& text) {
  static const std::regex re(R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, re)) throw TWebError(400, "Invalid date and time: " + text);
  return EncodeDateTime(std::stoi(m[1].str()), std::stoi(m[2].str()), std::stoi(m[3].str()), std::stoi(m[4].str()),
                        std::stoi(m[5].str()), m[6].matched ? std::stoi(m[6].str()) : 0);
}

std::string Text(const json& body, const char* key) {
  auto it = body.find(key);
  return (it != body.end() && it->is_string()) ? it->get<std::string>() : "";
}

}  // namespace

std::string AdminReportsFolder() { return platform::CommonAppDataFolder() + "/Lumarel/LmrData/Reports/"; }

bool IsBareFileName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos) return false;
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  return true;
}

std::vector<std::string> ListReportTemplateNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (!it->is_regular_file(fec)) continue;
    std::string name = it->path().filename().string();
    if (EndsWithText(name, kReportTemplateExtension)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string CheckNewReportTemplateName(const std::string& newName, const std::vector<std::string>& existing) {
  if (newName.empty()) return "Please enter a new template name.";
  const size_t dot = newName.rfind('.');
  if (dot == std::string::npos || newName.substr(dot) != kReportTemplateExtension)
    return "Ensure new report template name includes the .REPORT_TEMPLATE extensions.";
  if (dot == 0) return "Mew report template name does not have a filename.";
  if (!IsBareFileName(newName)) return "Invalid report template file name: " + newName;
  const std::string lower = LowerCase(newName);
  for (const auto& name : existing)
    if (LowerCase(name).find(lower) != std::string::npos)
      return "Report template name already exists. Please enter a new template name.";
  return "";
}

bool CopyReportTemplate(const std::string& folder, const std::string& source, const std::string& newName,
                        std::string& message) {
  const auto names = ListReportTemplateNames(folder);
  message = CheckNewReportTemplateName(newName, names);
  if (!message.empty()) return false;
  if (!IsBareFileName(source) || std::find(names.begin(), names.end(), source) == names.end()) {
    message = "Report template not found: " + source;
    return false;
  }
  std::string error;
  if (!CopyWithoutOverwrite(folder + source, folder + newName, folder, error)) {
    message = "Copy Report Template: " + newName + ": " + error;
    return false;
  }
  return true;
}

bool LoadReportTemplate(const std::string& folder, const std::string& name, std::string& text, std::string& error) {
  if (!IsListed(folder, name)) {
    error = "Report template not found: " + name;
    return false;
  }
  return ReadReportTemplateFile(folder + name, text, error);
}

bool SaveReportTemplate(const std::string& folder, const std::string& name, const std::string& text,
                        std::string& error) {
  if (!IsListed(folder, name)) {
    error = "Report template not found: " + name;
    return false;
  }
  return WriteReportTemplateFile(folder + name, text, error);
}

bool TestReportTemplate(pqxx::connection_base& logReadConn, const TConfigServer& serverProps,
                        const std::string& templateText, TDateTime periodEnd, TDateTime periodStart,
                        std::string& reportHTML, std::string& error) {
  TLmrHTMLReportExpander expander(logReadConn);
  std::string intermediate;
  return expander.CreateLmrHTMLReport(HTMLToPlainText(templateText), intermediate, reportHTML, error, serverProps,
                                      periodEnd, periodStart);
}

void RegisterReportTemplateRoutes(TUniServerModule& server) {
  const std::string base = "/api/page/tabReportConfig/Templates";
  server.AddGet(base, [](TWebContext&) {
    return json{{"caption", "Report Template Name Selector"}, {"names", ListReportTemplateNames(AdminReportsFolder())}};
  });
  server.AddPost(base + "/Copy", [](TWebContext& c) {
    std::string message;
    const std::string name = Text(c.Body, "newName");
    bool ok = CopyReportTemplate(AdminReportsFolder(), Text(c.Body, "source"), name, message);
    return json{{"ok", ok}, {"message", message}, {"name", ok ? name : ""}};
  });
  server.AddPost(base + "/Load", [](TWebContext& c) {
    const TDateTime end = ConvEpochTimeMilliToUTCDateTime(c.Module().Clock().NowUtcMs());
    json out{{"caption", "Lmr Report Template Editor"},
             {"periodEnd", PeriodText(end)},
             {"periodStart", PeriodText(end - 168.0 / 24.0)}};
    std::string text, error;
    if (!LoadReportTemplate(AdminReportsFolder(), Text(c.Body, "name"), text, error)) {
      ReportFailure("TLmrReportTemplateEditorForm.Initialise", error);
      out["ok"] = false;
      out["message"] = "TLmrReportTemplateEditorForm.Initialise: " + error;
      return out;
    }
    out["ok"] = true;
    out["text"] = text;
    return out;
  });
  server.AddPost(base + "/TestReport", [](TWebContext& c) {
    std::string html, error;
    try {
      TUniMainModule& m = c.Module();
      if (!m.FConfigServer) throw std::runtime_error("server properties not loaded");
      if (!m.FLmrServerJSONConfig) throw std::runtime_error("settings not loaded");
      TLogReaderConnection reader(*m.FLmrServerJSONConfig);
      TestReportTemplate(reader.Conn(), *m.FConfigServer, Text(c.Body, "text"),
                         ParsePeriod(Text(c.Body, "periodEnd")), ParsePeriod(Text(c.Body, "periodStart")), html,
                         error);
    } catch (const TWebError&) {
      throw;
    } catch (const std::exception& e) {
      return json{{"html", ""}, {"message", std::string("Execute SQL: ") + e.what()}};
    }
    return json{{"html", html}, {"message", error}};
  });
  server.AddPost(base + "/Save", [](TWebContext& c) {
    std::string error;
    if (!SaveReportTemplate(AdminReportsFolder(), Text(c.Body, "name"), Text(c.Body, "text"), error))
      return json{{"ok", false}, {"message", "TLmrReportTemplateEditorForm.btnOKClick: Error: " + error}};
    return json{{"ok", true}, {"message", ""}};
  });
}

}  // namespace lmr
