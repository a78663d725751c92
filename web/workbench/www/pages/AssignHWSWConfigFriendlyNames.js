// "Assign Hardware and Software Config Freindly Names": the configuration index with column filters;
// only the friendly name can be edited (saved at once); "Apply Friendly Name Changes" copies the
// names into the summaries.
import { createRemoteGrid, refreshGrid } from './StoredRowsGrid.js';

const URL = '/api/page/tabAssignHWSWConfigFriendlyNames';

export default {
  async init(ctx) {
    const box = document.createElement('div');
    box.className = 'lmr-grid-box';
    const bar = document.createElement('div');
    bar.className = 'toolbar';
    const refresh = document.createElement('button');
    refresh.id = 'btnRefreshFriendlyNames';
    refresh.textContent = 'Refresh';
    const apply = document.createElement('button');
    apply.id = 'btnApplyFriendlyNameChanges';
    apply.textContent = 'Apply Friendly Name Changes';
    bar.append(refresh, apply);
    const gridEl = document.createElement('div');
    gridEl.id = 'gridAssignHWSWConfigFriendlyNames';
    box.append(bar, gridEl);
    ctx.el.append(box);
    const table = await createRemoteGrid(gridEl, ctx.api, URL, { height: '520px', index: 'confxlog_id' });
    this.table = table;
    refresh.addEventListener('click', () => ctx.wait(refreshGrid(table)));
    apply.addEventListener('click', async () => {
      try {
        await ctx.wait(ctx.api.post(`${URL}/ApplyFriendlyNameChanges`));
      } catch (err) {
        await ctx.showMessage(err.message);
      }
    });
    table.on('cellEdited', async (cell) => {
      if (cell.getField() !== 'confxlog_config_friendly_name') return;
      try {
        await ctx.api.post(`${URL}/SetFriendlyName`, {
          confxlog_id: cell.getRow().getData().confxlog_id,
          confxlog_config_friendly_name: String(cell.getValue() ?? ''),
        });
      } catch (err) {
        cell.restoreOldValue();
        await ctx.showMessage(err.message);
      }
    });
  },
};
