// Pieces shared by the dashboard pages: summary grids (Tabulator), the Yes/No question, small DOM helpers.
import { TabulatorFull as Tabulator } from '../vendor/tabulator_esm.min.mjs';
import { gridOptions } from '../js/grids.js';
import { el as h } from '../js/dom.js';

if (!document.getElementById('lmrDashboardsCss')) {
  document.head.append(Object.assign(document.createElement('link'), { id: 'lmrDashboardsCss', rel: 'stylesheet', href: 'css/dashboards.css' }));
}

export { h };

export function group(title, ...children) {
  return h('fieldset', { class: 'lmr-group' }, h('legend', {}, title), ...children);
}

export function labelled(caption, input) {
  return h('label', { class: 'lmr-field' }, h('span', {}, caption), input);
}

// Modal Yes/No question; resolves true for Yes.
export function askYesNo(text) {
  const dlg = h('dialog', { class: 'lmr-question' },
    h('form', { method: 'dialog' }, h('p', {}, text),
      h('div', { class: 'buttons' }, h('button', { value: 'yes', class: 'yes' }, 'Yes'), h('button', { value: 'no', class: 'no' }, 'No'))));
  document.body.append(dlg);
  return new Promise((resolve) => {
    dlg.addEventListener('close', () => { resolve(dlg.returnValue === 'yes'); dlg.remove(); }, { once: true });
    dlg.showModal();
  });
}

// Shows the server's error text (or a generic one) in the frame's message box.
export async function reportError(ctx, e) {
  await ctx.showMessage((e && e.message) || 'Connection Error');
}

function rowsOf(model) {
  return model.rows.map((r, i) => ({ _id: i, ...r.cells, _keys: r.keys, _colors: r.colors }));
}

// A read-only grid from the server's model {name, columns, rows, sort}. Colours and sort keys come from
// the server; with onSort the server orders the rows, otherwise the grid sorts by the server's keys.
export function summaryGrid(container, model, { onSort, rowMenu, maxHeight = '360px' } = {}) {
  const el = h('div', { id: model.name, class: 'lmr-grid' });
  container.append(el);
  let current = model;
  const columns = (m) => m.columns.map((c) => {
    const sorted = m.sort && m.sort.field === c.field ? (m.sort.dir === 'asc' ? ' \u25B2' : ' \u25BC') : '';
    return {
      title: c.title + sorted, field: c.field, visible: !c.hidden, hozAlign: c.align,
      width: c.width > 0 ? c.width : undefined, headerSort: !onSort,
      sorter: (a, b, aRow, bRow) => {
        const ka = aRow.getData()._keys[c.field]; const kb = bRow.getData()._keys[c.field];
        return ka < kb ? -1 : ka > kb ? 1 : 0;
      },
      formatter: (cell) => {
        const colors = cell.getRow().getData()._colors || {};
        const style = colors[c.field];
        const node = cell.getElement();
        node.style.color = style ? style.color : '';
        node.style.background = style ? style.background : '';
        return document.createTextNode(cell.getValue() ?? '');  // endpoint texts stay text
      },
    };
  });
  const table = new Tabulator(el, gridOptions({
    data: rowsOf(model), columns: columns(model), index: '_id', layout: 'fitData', maxHeight,
    rowContextMenu: rowMenu, columnHeaderVertAlign: 'bottom',
  }));
  const built = new Promise((resolve) => table.on('tableBuilt', resolve));
  if (onSort) {
    table.on('headerClick', (e, column) => {
      const field = column.getField();
      const asc = !(current.sort && current.sort.field === field && current.sort.dir === 'asc');
      onSort(field, asc);
    });
  }
  return {
    table,
    el,
    async update(m) {
      current = m;
      await built;
      table.setColumns(columns(m));
      await table.replaceData(rowsOf(m));
    },
    rowCount: () => table.getDataCount(),
  };
}

// Selects filled from a list, keeping the given selection (added when the list lacks it).
export function fillSelect(select, items, selected) {
  select.replaceChildren(...items.map((t) => h('option', { value: t }, t)));
  if (selected !== undefined && !items.includes(selected) && selected !== '') select.append(h('option', { value: selected }, selected));
  select.value = selected ?? '';
}
