// "Active Desktop and Web App Inventories": rolling applications by active hours, with the spreadsheet export.
import { h, group, labelled, reportError, summaryGrid, fillSelect } from './DashboardWidgets.js';

const BASE = '/api/page/tabActiveDesktopAndWebAppInventories';

export default {
  async init(ctx) {
    const cmb = h('select', { id: 'cmbDesktopAppEntityType' });
    const gridBox = h('div');
    let grid = null;
    const sort = async (field, ascending) => {
      try { render(await ctx.api.post(`${BASE}/Sort`, { field, ascending })); } catch (e) { await reportError(ctx, e); }
    };
    const render = (m) => {
      fillSelect(cmb, m.entityTypes, m.entityType);
      if (!grid) {
        grid = summaryGrid(gridBox, m.grid, { onSort: sort, rowMenu: [
          { label: 'Export Active Inventory to Excel', action: () => ctx.api.download(`${BASE}/ExportActiveInventoryToExcel`) }] });
      } else grid.update(m.grid);
    };
    const refresh = async () => {
      try { render(await ctx.wait(ctx.api.post(`${BASE}/Refresh`, { entityType: cmb.value }))); } catch (e) { await reportError(ctx, e); }
    };
    ctx.el.append(
      h('div', { class: 'lmr-controls' }, labelled('Desktop/Web App Entity Type', cmb),
        h('button', { id: 'btnRefreshActiveInventory', onclick: refresh }, 'Refresh')),
      group('Lmr Active Inventory', gridBox));
    try { render(await ctx.api.get(BASE)); } catch (e) { await reportError(ctx, e); }
  },
};
