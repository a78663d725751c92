#pragma once
// The user-session replay form: session picker, paged events grid with row colours, navigator,
// automatic replay, the wire-frame display of the selected event and the CSV and SQL exports.
// The form's state lives in the browser session (page state "UserSessionReplay").
#include <string>

namespace lmr {

class TUniServerModule;

// Routes under /api/form/UserSessionReplay/.
void RegisterUserSessionReplayRoutes(TUniServerModule& server);

constexpr int kReplayPageSize = 500;

// <common application data>/Lumarel/LmrData
std::string ServerDataFolder();

}  // namespace lmr
