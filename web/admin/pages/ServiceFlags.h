#pragma once
// One-shot requests to the database service, logon passwords and suspensions, the database password
// and the test e-mail of the administration application.
#include <string>

#include "LmrDateConvLib.h"
#include "LmrServerLib.h"

namespace lmr {

class TConfigServer;
class TLmrConfigDatabaseHandler;
class TLmrServerJSONConfig;

enum class TOneShotRequest { RecalcAlerts, RecalcSummaries, ResendEmails, RecreateReports };

// "Confirm Recalculate and Replace UX Alerts from date: " (and the others) + the picked date.
std::string OneShotConfirmationText(TOneShotRequest request, TDateTime picked);
// Writes the start dates, then the flags (so the database service never sees a flag with an old date).
// message: the Part's lines when everything was written, else why the request was not set.
bool SetOneShotRequest(TConfigServer& configServer, TOneShotRequest request, TDateTime picked, std::string& message);

// Logon accounts of the set-up page: "admin" or "super".
std::string EnterNewPasswordText(const std::string& user);   // "Enter a new Administrator password..."
std::string ReallyChangePasswordText(const std::string& user);  // "Really change Administrator password?"
// Stores the new password (empty refused with EnterNewPasswordText); message tells the outcome.
bool ChangeLogonPassword(TLmrConfigDatabaseHandler& handler, const std::string& user, const std::string& password,
                         std::string& message);
// Suspension time stamp and failed-logon count back to 0; "Admin logons resumed..." / "Super logons resumed...".
bool ResumeSuspendedLogons(TLmrConfigDatabaseHandler& handler, const std::string& user, std::string& message);
// The database password into ServerConfig.json (stored protected).
bool SaveDatabasePassword(TLmrServerJSONConfig& settings, const std::string& password, std::string& message);

std::string TestEmailBody(const std::string& toAddresses);
// Sends the test e-mail with the SMTP settings of config_server as they are now. message: empty on
// success, "Error sending email: " + reason otherwise.
bool SendTestEmail(TConfigServer& configServer, const std::string& to, const std::string& cc, std::string& message,
                   const TSendEmailOptions& options = {});

}  // namespace lmr
