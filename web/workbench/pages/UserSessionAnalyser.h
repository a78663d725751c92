#pragma once
// The user-session analyser form: its view model and the standalone opener.
#include <nlohmann/json.hpp>
#include <string>

namespace lmr {

class TUniMainModule;
class TUniServerModule;

// POST /api/page/UserSessionAnalyser/Find {text, ok}   -> {"found", "id"} or {"found": false, "message"}
// GET  /api/page/UserSessionAnalyser?id=<session id>   -> the analyser's view model
void RegisterUserSessionAnalyserRoutes(TUniServerModule& server);

// Initialise of the analyser for one session: caption, summary and breakdown grids, the DXR plot and
// its grid, the computer labels and configuration views (escaped HTML). An exception gives "error".
nlohmann::json UserSessionAnalyserModel(TUniMainModule& module, const std::string& sessionID);

}  // namespace lmr
