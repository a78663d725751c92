#include "ServiceFlags.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "ConfigServer.h"
#include "Debug.h"
#include "LmrConfigDatabaseHandler.h"
#include "LmrLib.h"
#include "LmrServerJSONConfig.h"

namespace lmr {
namespace {

constexpr const char* kCRLF = "\r\n";

struct TRequestRows {
  std::vector<std::string> Dates;  // written first
  std::vector<std::string> Flags;
};

TRequestRows RowsOf(TOneShotRequest request) {
  switch (request) {
    case TOneShotRequest::RecalcAlerts: return {{"DBServiceRecalcAlertsStartDate"}, {"DBServiceRecalcAlerts"}};
    case TOneShotRequest::RecalcSummaries:
      return {{"DBServiceRecalcRollingSummariesStartDate", "DBServiceRecalcPeriodicSummariesStartDate"},
              {"DBServiceRecalcPeriodicSummaries", "DBServiceRecalcRollingSummaries"}};
    case TOneShotRequest::ResendEmails: return {{"DBServiceResendEmailsStartDate"}, {"DBServiceResendEmails"}};
    case TOneShotRequest::RecreateReports: return {{"DBServiceRecreateReportsStartDate"}, {"DBServiceRecreateReports"}};
  }
  return {};
}

std::string DateText(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[32];
  if (h == 0 && mi == 0 && s == 0) std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  else std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

bool IsAdmin(const std::string& user) { return text::SameText(user, "admin"); }

}  // namespace

std::string OneShotConfirmationText(TOneShotRequest request, TDateTime picked) {
  const char* lead = "";
  switch (request) {
    case TOneShotRequest::RecalcAlerts: lead = "Confirm Recalculate and Replace UX Alerts from date: "; break;
    case TOneShotRequest::RecalcSummaries: lead = "Confirm Recalculate and Replace UX Summaries from date: "; break;
    case TOneShotRequest::ResendEmails: lead = "Confirm Resend Emails from date: "; break;
    case TOneShotRequest::RecreateReports: lead = "Confirm Recreate Reports from date: "; break;
  }
  return lead + DateText(picked);
}

bool SetOneShotRequest(TConfigServer& configServer, TOneShotRequest request, TDateTime picked, std::string& message) {
  const TRequestRows rows = RowsOf(request);
  try {
    configServer.Refresh();
    for (const auto* list : {&rows.Dates, &rows.Flags})
      for (const auto& name : *list)
        if (!configServer.FindProperty(name)) {
          message = "The request was not set: config_server has no property " + name;
          return false;
        }
    for (const auto& name : rows.Dates) configServer.SetPropertyAsDate(name, picked);
    for (const auto& name : rows.Flags) configServer.SetPropertyAsBoolean(name, true);
  } catch (const std::exception& e) {
    ReportException("TMainForm.SetOneShotRequest", e);
    message = std::string("The request was not set: ") + e.what();
    return false;
  }
  const std::string restart = "Use the File -> Restart Lmr Services menu option to start the ";
  switch (request) {
    case TOneShotRequest::RecalcAlerts:
      message = std::string("The flag to recalculate UX Alerts by the Lmr DB Service has been set.") + kCRLF +
                "The flag will be reset once the recalculation process is complete." + kCRLF + restart +
                "recalculation process...";
      break;
    case TOneShotRequest::RecalcSummaries:
      message = std::string("The flag to recalculate DEX Summaries by the Lmr DB Service has been set.") + kCRLF +
                "The flag will be reset once the recalculation process is complete." + kCRLF + restart +
                "recalculation process...";
      break;
    case TOneShotRequest::ResendEmails:
      message = std::string("The flag to resend emails by the Lmr DB Service has been set.") + kCRLF +
                "The flag will be reset once the email resend process is complete." + kCRLF + restart +
                "emails resend process...";
      break;
    case TOneShotRequest::RecreateReports:
      message = std::string("The flag to recreate reports by the Lmr DB Service has been set.") + kCRLF +
                "The flag will be reset once the recreate reports process is complete." + kCRLF + restart +
                "recreate reports process...";
      break;
  }
  return true;
}

std::string EnterNewPasswordText(const std::string& user) {
  return IsAdmin(user) ? "Enter a new Administrator password..." : "Enter a new Supervisor password...";
}

std::string ReallyChangePasswordText(const std::string& user) {
  return IsAdmin(user) ? "Really change Administrator password?" : "Really change Supervisor password?";
}

bool ChangeLogonPassword(TLmrConfigDatabaseHandler& handler, const std::string& user, const std::string& password,
                         std::string& message) {
  const std::string who = IsAdmin(user) ? "Administrator" : "Supervisor";
  if (password.empty()) {
    message = EnterNewPasswordText(user);
    return false;
  }
  if (!IsAdmin(user) && !text::SameText(user, "super")) {
    message = "Unknown username: " + user;
    return false;
  }
  try {
    if (!handler.SetUserPassword(text::LowerCase(user), password)) {
      message = "The " + who + " password was not changed.";
      return false;
    }
  } catch (const std::exception& e) {
    ReportException(IsAdmin(user) ? "DialogCallBackAdminPW" : "DialogCallBackSuperPW", e);
    message = "The " + who + " password was not changed: " + e.what();
    return false;
  }
  message = "The " + who + " password has been changed.";
  return true;
}

bool ResumeSuspendedLogons(TLmrConfigDatabaseHandler& handler, const std::string& user, std::string& message) {
  const std::string name = text::LowerCase(user);
  if (name != "admin" && name != "super") {
    message = "Unknown username: " + user;
    return false;
  }
  try {
    const int a = handler.SetLogonSuspendedTimestamp(name, 0);
    const int b = handler.SetFailedLogonCount(name, 0);
    if (a <= 0 || b <= 0) {
      message = "No logon entry for: " + name;
      return false;
    }
  } catch (const std::exception& e) {
    ReportException(name == "admin" ? "TMainForm.btnResumeAdminLogonsClick" : "TMainForm.btnResumeSuperLogonsClick", e);
    message = e.what();
    return false;
  }
  message = name == "admin" ? "Admin logons resumed..." : "Super logons resumed...";
  return true;
}

bool SaveDatabasePassword(TLmrServerJSONConfig& settings, const std::string& password, std::string& message) {
  message.clear();
  if (password.empty()) {
    message = "Enter the PostgresSQL Database password...";
    return false;
  }
  const std::string previous = settings.FDBPString;
  settings.FDBPString = password;
  std::string error;
  if (!settings.SaveToFile("", error)) {
    settings.FDBPString = previous;
    message = error;
    return false;
  }
  return true;
}

std::string TestEmailBody(const std::string& toAddresses) {
  return std::string("<h1>Lumarel Lmr - User Experience Performance Measurement</h1>") + kCRLF +
         "<h2>Test Email to Recipient: " + toAddresses + " </h2>" + kCRLF;
}

bool SendTestEmail(TConfigServer& configServer, const std::string& to, const std::string& cc, std::string& message,
                   const TSendEmailOptions& options) {
  message.clear();
  try {
    configServer.Refresh();
    const std::string host = configServer.GetPropertyAsString("SMTPHost", "");
    const std::string user = configServer.GetPropertyAsString("SMTPUsername", "");
    const std::string password = configServer.GetPropertyAsString("SMTPPassword", "");
    const std::string fromName = configServer.GetPropertyAsString("SMTPFromName", "");
    const std::string fromAddress = configServer.GetPropertyAsString("SMTPFromAddress", "");
    const bool tls = configServer.GetPropertyAsBoolean("SMTPUseTLS", false);
    const int port = configServer.GetPropertyAsInteger("SMTPPortNo", 587);
    std::string error;
    if (SendEmail(to, cc, "", TestEmailBody(to), true, host, user, password, fromName, fromAddress, tls, port, error,
                  options))
      return true;
    if (error.empty()) error = "the message was not sent";
    ReportFailure("btnSendTestEmailClick", error);
    message = "Error sending email: " + error;
    return false;
  } catch (const std::exception& e) {
    ReportException("btnSendTestEmailClick", e);
    message = std::string("Error sending email: ") + e.what();
    return false;
  }
}

}  // namespace lmr
