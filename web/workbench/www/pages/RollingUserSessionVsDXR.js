// "Rolling User Session Vs DXR Dashboard": sessions of the rolling window by DXR, band counts, pie chart.
import { h, group, labelled, reportError, summaryGrid } from './DashboardWidgets.js';

const BASE = '/api/page/tabRollingUserSessionVsDXR';
const Chart = window.Chart;

export default {
  async init(ctx) {
    const edWindow = h('input', { id: 'UniNumberEditRollingWindowLength', type: 'number', min: '1', max: '100000' });
    const edRefresh = h('input', { id: 'UniNumberEditRefreshRateRollingCounts', type: 'number', min: '10', max: '3600' });
    const count = (id, cls) => h('input', { id, class: `lmr-count ${cls}`, readonly: '' });
    const edRed = count('edREDCount', 'red');
    const edAmber = count('edAMBERCount', 'amber');
    const edGreen = count('edGREENCount', 'green');
    const canvas = h('canvas', { id: 'chartDXRSummaryPie' });
    const gridBox = h('div');
    let grid = null;
    let pie = null;
    let stopTimer = null;
    let interval = 0;

    const analyse = async (what, row) => {
      try {
        const r = await ctx.api.post(`${BASE}/${what}`, { sessionId: row.getData().sument_entity_name });
        await ctx.openPage(r.open, r.args);
      } catch (e) { await reportError(ctx, e); }
    };
    const render = (m, edits) => {
      if (edits) { edWindow.value = m.windowLength; edRefresh.value = m.refreshRate; }
      edRed.value = m.edREDCount; edAmber.value = m.edAMBERCount; edGreen.value = m.edGREENCount;
      const data = { labels: m.pie.labels, datasets: [{ data: m.pie.data, backgroundColor: m.pie.colors }] };
      if (!pie) {
        pie = new Chart(canvas, { type: 'pie', data, options: { responsive: true, maintainAspectRatio: false, animation: false,
          plugins: { title: { display: true, text: 'Entity Rolling DXR Category Count Chart' } } } });
      } else { pie.data = data; pie.update(); }
      if (!grid) {
        grid = summaryGrid(gridBox, m.grid, { rowMenu: [
          { label: 'Analyse Desktop Computer', action: (e, row) => analyse('AnalyseDesktopComputer', row) },
          { label: 'Analyse User Session', action: (e, row) => analyse('AnalyseUserSession', row) }] });
      } else grid.update(m.grid);
      if (m.refreshIntervalMs !== interval) {
        interval = m.refreshIntervalMs;
        if (stopTimer) stopTimer();
        stopTimer = ctx.addTimer(interval, async () => render(await ctx.api.post(`${BASE}/Timer`), false));
      }
    };
    const apply = async () => {
      try {
        render(await ctx.wait(ctx.api.post(`${BASE}/ApplyChanges`, { windowLength: edWindow.value, refreshRate: edRefresh.value })), true);
      } catch (e) { await reportError(ctx, e); }
    };
    ctx.el.append(
      h('div', { class: 'lmr-controls' },
        labelled('Rolling Window Length (Mins)', edWindow), labelled('Refresh Rate (secs)', edRefresh),
        h('button', { id: 'btnApplyChangesRollingControls', onclick: apply }, 'Apply Changes')),
      h('div', { class: 'lmr-rolling' },
        h('div', { class: 'lmr-counts' },
          labelled('Poor - No of Entries with DXR > 10', edRed),
          labelled('Degraded - No of Entries with DXR > 5 and DXR < 10', edAmber),
          labelled('Good - No of Entries with DXR < 5', edGreen)),
        h('div', { class: 'lmr-pie' }, canvas)),
      group('Rolling User Session DXR Status', gridBox));
    try { render(await ctx.api.get(BASE), true); } catch (e) { await reportError(ctx, e); }
  },
};
