#pragma once
// The administration application's part of the session module: the statements of its queries,
// single endpoint and server properties, and the admin/super role checks made on every request.
#include <cstdint>
#include <string>

#include "WebServerModule.h"

namespace pqxx {
class result;
}

namespace lmr {

// Statements of the session module's queries (the configuration ones on the read-write connection).
constexpr const char* kSQLConfigEndpoint = "select * from config_endpoint order by configep_id";
constexpr const char* kSQLConfigServer = "select * from config_server order by configsvr_id";
constexpr const char* kSQLConfigAlert = "select * from config_dex_alert_check_definitions order by confacheck_id";
constexpr const char* kSQLAuthentication = "select * from config_authentication";
constexpr const char* kSQLConfigRecipients =
    "select * from config_recipient_check_definitions order by confrecip_id";
constexpr const char* kSQLConfigSummary = "select * from config_dex_summary_definitions order by confsum_id";
constexpr const char* kSQLConfigReport =
    "select * from config_dex_report_writer_definitions order by confreport_id";
constexpr const char* kSQLConfigBulkExport = "select * from config_bulk_export_props order by confbexprop_id";
// The raw event viewer: the 200 newest events only, on the log database's reading connection.
constexpr const char* kSQLDEXEventView = "select * from view_dex_events order by lfue_event_time desc limit 200";

constexpr const char* kInfrastructureSection = "Infrastructure";

// The set-up page: shown to super only; tree node text and tab caption are the same.
constexpr const char* kSetupPageId = "tabLmrServerSetup";
constexpr const char* kSetupPageCaption = "Lmr Server Setup";

// Endpoint and server grid statements by role: admin never sees the "Infrastructure" rows.
std::string ConfigEndpointSQLForUser(const std::string& user);
std::string ConfigServerSQLForUser(const std::string& user);

bool IsSuperUser(const TWebContext& c);
// TWebError 403 unless the session's user is super.
void RequireSuper(const TWebContext& c);
// TWebError 403 when a user other than super would change a row of section "Infrastructure".
void RequirePropertySectionAccess(const TWebContext& c, const std::string& section);

enum class TPropertyTable { Endpoint, Server };
// Section of a property row by name (ignoring case) or by identifier; "" when there is none.
std::string ConfigPropertySection(TUniMainModule& m, TPropertyTable table, const std::string& name);
std::string ConfigPropertySectionById(TUniMainModule& m, TPropertyTable table, int64_t id);

// The value of the first row named so (ignoring case), "" when its row is disabled or missing.
std::string GetConfigEndPointProperty(TUniMainModule& m, const std::string& name);
std::string GetConfigServerProperty(TUniMainModule& m, const std::string& name);
// The Part's parameterised UPDATE on the read-write connection. False with the message on error
// (logged, a password's value masked).
bool SetConfigEndPointProperty(TUniMainModule& m, const std::string& name, const std::string& value,
                               std::string& error);
bool SetConfigServerProperty(TUniMainModule& m, const std::string& name, const std::string& value,
                             std::string& error);

// The raw event viewer's rows (newest first, at most 200). Database errors reach the caller.
pqxx::result QueryDEXEventView(TUniMainModule& m);

// Routes of the session module:
//   POST /api/admin/SetConfigEndPointProperty {name, value} -> {ok, message}
//   POST /api/admin/SetConfigServerProperty   {name, value} -> {ok, message}
//   GET  /api/page/tabLmrServerSetup -> {caption, sslCertFile, sslKeyFile} (super only)
void RegisterAdminModuleRoutes(TUniServerModule& server);

}  // namespace lmr
