#pragma once
// The read-only page "Raw DEX Event Data Viewer": the 200 newest rows of view_dex_events.
#include <nlohmann/json.hpp>
#include <string>

namespace lmr {

class TUniServerModule;

struct TRawEventColumn {
  std::string Caption;  // empty: the column is hidden
  int Width = 100;
};
// Caption and width of a column of view_dex_events (hidden when the grid does not show it).
TRawEventColumn RawEventColumn(const std::string& field);

//   GET  /api/page/tabRawDEXEventDataViewer                   {grid, columns: [{field, caption, width, hidden}], rows}
//   POST /api/page/tabRawDEXEventDataViewer/RefreshDashboard  the same, read again
void RegisterRawDEXEventViewerRoutes(TUniServerModule& server);

}  // namespace lmr
