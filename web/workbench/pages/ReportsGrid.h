#pragma once
// The reports list of the overview page and the report viewer's content. The list carries no report
// HTML; the viewer fetches one report's HTML when it opens.
namespace lmr {

class TUniServerModule;

// GET  /api/grid/gridLmrReports?page=&size=       one page of reports (grid reply, no report text)
// GET  /api/grid/gridLmrReports/Report?id=        {"name", "caption", "html"} of one report
// POST /api/grid/gridLmrReports/DeleteReport {dxrlog_id}
void RegisterReportsGridRoutes(TUniServerModule& server);

}  // namespace lmr
