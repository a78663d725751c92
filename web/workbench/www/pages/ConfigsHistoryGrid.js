// One configuration-history inner page: a "Refresh" button over the grid of rolling DXR per
// configuration (highest DXR first, sortable, DXR cells coloured).
import { createRemoteGrid, refreshGrid } from './StoredRowsGrid.js';

export function configsHistoryPage(pageId, gridId) {
  let table = null;
  return {
    async init(ctx) {
      const box = document.createElement('div');
      box.className = 'lmr-grid-box';
      const bar = document.createElement('div');
      bar.className = 'toolbar';
      const refresh = document.createElement('button');
      refresh.id = `btnRefresh-${gridId}`;
      refresh.textContent = 'Refresh';
      refresh.addEventListener('click', () => table && ctx.wait(refreshGrid(table)));
      bar.append(refresh);
      const gridEl = document.createElement('div');
      gridEl.id = gridId;
      box.append(bar, gridEl);
      ctx.el.append(box);
      table = await createRemoteGrid(gridEl, ctx.api, `/api/page/${pageId}`, { height: '520px' });
    },
    show() {
      if (table) refreshGrid(table);
    },
  };
}
