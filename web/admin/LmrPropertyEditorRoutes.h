#pragma once
// Server side of the property editor dialogs (browser modules under www/dialogs/), for admin and super:
//   POST /api/admin/dialogs/ListPropertyEditor/Initialise {name, items, separator, candidates}
//        -> {caption, separator, rows: [{ID, Selected, Item}], error}
//   POST /api/admin/dialogs/ListPropertyEditor/OK {separator, rows} -> {value}
//   POST /api/admin/dialogs/SQLPropertyEditor/Initialise {name, sql} -> {caption, sql, periodStart, periodEnd}
//   POST /api/admin/dialogs/SQLPropertyEditor/ExecuteSQL {sql, periodStart, periodEnd}
//        -> {html, expandedSQL, error, capped}
//   POST /api/admin/dialogs/DateTimeEditor/Initialise {name, value} -> {caption, picker, closed, error}
//   POST /api/admin/dialogs/DateTimeEditor/OK {name, value, picker} -> {value, error}
// Date-times of the pickers are "yyyy-mm-ddThh:nn:ss" clock times (UTC for the SQL editor's range).
#include "WebServerModule.h"

namespace lmr {

void RegisterPropertyEditorRoutes(TUniServerModule& server);

}  // namespace lmr
