// The reports list of the overview page (gridLmrReports), newest first; context menu "View Report"
// and "Delete Report". The list has no report HTML: the viewer fetches it.
// Embed: const reports = await mountReportsGrid(ctx, containerElement); ... reports.refresh();
import { createRemoteGrid, refreshGrid, askYesNo } from './StoredRowsGrid.js';
import { openReportViewer } from './ReportViewer.js';

const URL = '/api/grid/gridLmrReports';

export async function mountReportsGrid(ctx, container) {
  const box = document.createElement('div');
  box.className = 'lmr-grid-box';
  const title = document.createElement('h3');
  title.textContent = 'Lmr Reports';
  const gridEl = document.createElement('div');
  gridEl.id = 'gridLmrReports';
  box.append(title, gridEl);
  container.append(box);

  const menu = (_e, row) => {
    const id = row.getData().dxrlog_id;
    const run = (fn) => async () => {
      try { await fn(); } catch (err) { await ctx.showMessage(err.message); }
    };
    return [
      { label: 'View Report', action: run(async () => {
        const report = await ctx.wait(ctx.api.get(`${URL}/Report?id=${encodeURIComponent(id)}`));
        await openReportViewer(report);
      }) },
      { label: 'Delete Report', action: run(async () => {
        if (!(await askYesNo('Really Delete Report? '))) return;
        await ctx.wait(ctx.api.post(`${URL}/DeleteReport`, { dxrlog_id: id }));
        await refreshGrid(table);
      }) },
    ];
  };
  const table = await createRemoteGrid(gridEl, ctx.api, URL, { rowContextMenu: menu, index: 'dxrlog_id', height: '320px' });
  return { table, refresh: () => refreshGrid(table) };
}
