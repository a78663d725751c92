#pragma once
// The page "Computer Configs History vs DXR": the rolling DXR of every hardware, software and combined
// configuration, and the friendly names of configurations.
#include <string>

namespace lmr {

class TUniServerModule;

// GET  /api/page/tabHWConfigsHistoryvsDXR?page=&size=&sort=&dir=     (also tabSWConfigs..., tabCombined...)
// GET  /api/page/tabAssignHWSWConfigFriendlyNames?page=&size=&sort=&dir=&<filter column>=<text>
// POST /api/page/tabAssignHWSWConfigFriendlyNames/SetFriendlyName {confxlog_id, confxlog_config_friendly_name}
// POST /api/page/tabAssignHWSWConfigFriendlyNames/ApplyFriendlyNameChanges
void RegisterConfigsHistoryRoutes(TUniServerModule& server);

// Stored configuration HTML ("<br>" lines, entities) as the plain text of a memo cell.
std::string ConfigHTMLToMemoText(const std::string& html);

}  // namespace lmr
