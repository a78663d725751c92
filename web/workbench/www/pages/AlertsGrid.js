// The alerts list of the overview page (gridLmrAlerts): highest triage score, severity and newest
// first; context menu "Analyse Alert Date Range", "Delete Alert Entry", "Copy Alert ID To Clipboard".
// Embed: const alerts = await mountAlertsGrid(ctx, containerElement); ... alerts.refresh();
import { createRemoteGrid, refreshGrid, askYesNo, copyText } from './StoredRowsGrid.js';

const URL = '/api/grid/gridLmrAlerts';

// Opens the event-range analyser for the selection, or says which period it is when that form is missing.
async function analyseDateRange(ctx, sel) {
  let mod = null;
  try {
    mod = (await import('./EventRangeAnalyser.js')).default;
  } catch {
    mod = null;
  }
  if (mod && mod.open) {
    await mod.open(ctx, { title: sel.title, periodStart: sel.periodStart.replace(' ', 'T'),
      periodEnd: sel.periodEnd.replace(' ', 'T') });
    return;
  }
  await ctx.showMessage(`${sel.title}\n${sel.periodStart} to ${sel.periodEnd}`);
}

export async function mountAlertsGrid(ctx, container) {
  const box = document.createElement('div');
  box.className = 'lmr-grid-box';
  const title = document.createElement('h3');
  title.textContent = 'Lmr Alerts';
  const gridEl = document.createElement('div');
  gridEl.id = 'gridLmrAlerts';
  box.append(title, gridEl);
  container.append(box);

  let selection = null;  // promise of the context-clicked alert's selection
  const menu = (_e, row) => {
    const id = row.getData().uxalog_id;
    selection = ctx.api.post(`${URL}/Select`, { uxalog_id: id });
    selection.catch(() => {});
    const run = (fn) => async () => {
      try { await fn(await selection); } catch (err) { await ctx.showMessage(err.message); }
    };
    return [
      { label: 'Analyse Alert Date Range', action: run((sel) => analyseDateRange(ctx, sel)) },
      { label: 'Delete Alert Entry', action: run(async () => {
        if (!(await askYesNo('Really Delete Alert Entry? '))) return;
        await ctx.wait(ctx.api.post(`${URL}/DeleteAlertEntry`, { uxalog_id: id }));
        await refreshGrid(table);
      }) },
      { label: 'Copy Alert ID To Clipboard', action: run((sel) => copyText(sel.alertId)) },
    ];
  };
  const table = await createRemoteGrid(gridEl, ctx.api, URL, { rowContextMenu: menu, index: 'uxalog_id', height: '320px' });
  return { table, refresh: () => refreshGrid(table) };
}
