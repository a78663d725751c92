// "Rolling Computer Vs DXR Dashboard": rolling computers by DXR.
import { h, group, reportError, summaryGrid } from './DashboardWidgets.js';

const BASE = '/api/page/tabRollingComputerVsDXR';

export default {
  async init(ctx) {
    const gridBox = h('div');
    let grid = null;
    const sort = async (field, ascending) => {
      try { render(await ctx.api.post(`${BASE}/Sort`, { field, ascending })); } catch (e) { await reportError(ctx, e); }
    };
    const analyse = async (row) => {
      try {
        const r = await ctx.api.post(`${BASE}/AnalyseComputer`, { computerName: row.getData().sument_entity_name });
        await ctx.openPage(r.open, r.args);
      } catch (e) { await reportError(ctx, e); }
    };
    const render = (m) => {
      if (!grid) grid = summaryGrid(gridBox, m.grid, { onSort: sort, rowMenu: [{ label: 'Analyse Computer', action: (e, row) => analyse(row) }] });
      else grid.update(m.grid);
    };
    const refresh = async () => {
      try { render(await ctx.wait(ctx.api.post(`${BASE}/Refresh`))); } catch (e) { await reportError(ctx, e); }
    };
    ctx.el.append(
      h('div', { class: 'lmr-controls' }, h('button', { id: 'btnRefreshRollingComputers', onclick: refresh }, 'Refresh')),
      group('Lmr Computer Name vs DXR', gridBox));
    try { render(await ctx.api.get(BASE)); } catch (e) { await reportError(ctx, e); }
  },
};
