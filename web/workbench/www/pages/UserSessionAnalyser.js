// "Lmr User Session DEX Analyser": summary, breakdown by application, the hourly DXR plot with its
// trend, and the session computer's configuration. Opened from the File menu (asks for the session ID)
// or by another form: open(ctx, { userSessionId }) or, through the frame, ctx.args { sessionId }.
import { TabulatorFull as Tabulator } from '../vendor/tabulator_esm.min.mjs';
import { askText } from './StoredRowsGrid.js';
import { gridOptions, alignCell, noRowsRow } from '../js/grids.js';
import { dxrChart } from './DXRChart.js';
import { el } from '../js/dom.js';

const URL = '/api/page/UserSessionAnalyser';
const BREAKDOWN_COLUMNS = ['Desktop App (Exe Name)', 'Exe Version', 'Web App (URL Root)', 'Red DXR Count',
  'Amber DXR Count', 'Green DXR Count', 'Total Bottlenecks', 'CPU Bottlenecks', 'RAM Bottlenecks',
  'Disk Bottlenecks', 'Net Bottlenecks'];

function paint(cell, colour) {
  if (!colour) return;
  cell.style.backgroundColor = colour;
  cell.style.color = '#fff';
}

// 10-row "Property Name" / "Property Value" grid.
function statGrid(id, rows) {
  const body = el('tbody');
  for (let i = 0; i < 10; i++) {
    const r = rows[i];
    const value = alignCell(el('td', { text: r ? r.value : '' }), r ? r.value : '');
    if (r) paint(value, r.colour);
    body.append(el('tr', {}, el('td', { text: r ? r.name : '' }), value));
  }
  return el('table', { id, class: 'lmr-stat' },
    el('thead', {}, el('tr', {}, el('th', { text: 'Property Name' }), el('th', { text: 'Property Value' }))), body);
}

function breakdownGrid(rows) {
  const head = el('tr');
  for (const c of BREAKDOWN_COLUMNS) head.append(el('th', { text: c }));
  const body = el('tbody');
  for (const r of rows) {
    const tr = el('tr');
    r.cells.forEach((text, i) => {
      const td = alignCell(el('td', { text }), text);
      paint(td, r.colours[i]);
      tr.append(td);
    });
    body.append(tr);
  }
  if (!rows.length) body.append(noRowsRow(BREAKDOWN_COLUMNS.length));
  return el('table', { id: 'sgridUSEBreakdownExesUrlsAndBottlenecks', class: 'lmr-stat' }, el('thead', {}, head), body);
}

// The hourly plot drawn as the plot page draws its chart.
function drawPlot(canvas, plot) {
  return dxrChart(canvas, {
    title: [plot.title1, plot.title2], labels: plot.labels, bars: plot.values, barLabel: plot.valuesTitle,
    trend: plot.trend, trendLabel: plot.trendTitle,
    loThreshold: { title: plot.lowTitle, points: plot.low, labelColor: 'green' },
    hiThreshold: { title: plot.highTitle, points: plot.high, labelColor: 'red' },
  });
}

const STYLE = `
dialog#LmrUserSessionAnalyserForm { width: 95vw; height: 92vh; padding: 0; border: 1px solid #0078d7; }
#LmrUserSessionAnalyserForm .title { background: #0078d7; color: #fff; padding: 6px 10px; }
#LmrUserSessionAnalyserForm .body { padding: 8px; display: flex; flex-direction: column; gap: 8px; height: calc(100% - 34px); }
#LmrUserSessionAnalyserForm .tabbar { display: flex; gap: 2px; }
#LmrUserSessionAnalyserForm .tabbar button[aria-selected=true] { font-weight: 600; background: #fff; }
#LmrUserSessionAnalyserForm .page { flex: 1; overflow: auto; min-height: 0; }
#LmrUserSessionAnalyserForm .page[hidden] { display: none; }
#LmrUserSessionAnalyserForm .sums { display: flex; gap: 12px; }
#LmrUserSessionAnalyserForm .buttons { display: flex; gap: 8px; justify-content: flex-end; }
table.lmr-stat { border-collapse: collapse; }
table.lmr-stat th { background: Highlight; color: #fff; padding: 3px 8px; text-align: left; font-weight: normal; }
table.lmr-stat td { border: 1px solid #ddd; padding: 3px 8px; }
table.lmr-stat tbody tr:nth-child(even) td:not([style]) { background: #f4f4f4; }
.lmr-html-view { border: 1px solid #ccc; padding: 6px; min-height: 80px; overflow-wrap: anywhere; }
`;

async function openReplay(ctx, sessionId) {
  let mod = null;
  try { mod = (await import('./UserSessionReplay.js')).default; } catch { mod = null; }
  if (mod && mod.open) return mod.open(ctx, { userSessionId: sessionId });
  return ctx.showMessage('User Session Replay is not available');
}

export async function showAnalyser(ctx, sessionId) {
  const model = await ctx.wait(ctx.api.get(`${URL}?id=${encodeURIComponent(sessionId)}`));
  if (!document.getElementById('lmrAnalyserStyle')) document.head.append(el('style', { id: 'lmrAnalyserStyle', text: STYLE }));

  const pages = [
    ['User Session Analysis', el('div', { class: 'page', id: 'pageUserSessionAnalysis' },
      el('div', { class: 'sums' }, statGrid('sgridUSEBreakdownSummaryLeft', model.summaryLeft),
        statGrid('sgridUSEBreakdownSummaryRight', model.summaryRight)),
      el('h4', { text: 'Breakdown by Exe, URL and Bottlenecks' }), breakdownGrid(model.breakdown))],
    ['User Session DXR Plot', el('div', { class: 'page', id: 'pageUserSessionDXRPlot' })],
    ['Desktop Computer Configuration', el('div', { class: 'page', id: 'pageDesktopComputerConfiguration' },
      el('div', { id: 'lblComputerName', text: model.computerNameLabel }),
      el('div', { id: 'lblComputerDomainName', text: model.computerDomainLabel }),
      el('h4', { text: 'Hardware Configuration' }), el('div', { id: 'htmlHWConfigText', class: 'lmr-html-view' }),
      el('h4', { text: 'Software Configuration' }), el('div', { id: 'htmlSWConfigText', class: 'lmr-html-view' }))],
  ];
  // Server-built HTML: every stored text in it is escaped.
  pages[2][1].querySelector('#htmlHWConfigText').innerHTML = model.hwHtml;
  pages[2][1].querySelector('#htmlSWConfigText').innerHTML = model.swHtml;

  const tabbar = el('div', { class: 'tabbar', role: 'tablist' });
  let chart = null;
  let plotBuilt = false;
  const select = (index) => {
    pages.forEach(([, page], i) => { page.hidden = i !== index; });
    [...tabbar.children].forEach((b, i) => b.setAttribute('aria-selected', String(i === index)));
    if (index === 1 && !plotBuilt) {
      plotBuilt = true;
      const canvasBox = el('div', { style: 'position: relative; height: 320px;' });
      const canvas = el('canvas', { id: 'chartUserSessionDXRPlot' });
      canvasBox.append(canvas);
      const gridEl = el('div', { id: 'gridUserSessionDXRPlot', class: 'lmr-grid' });
      pages[1][1].append(canvasBox, gridEl);
      chart = drawPlot(canvas, model.plot);
      new Tabulator(gridEl, gridOptions({
        data: model.plotGrid.data,
        layout: 'fitData',
        height: '260px',
        columns: model.plotGrid.columns.map((c) => ({
          field: c.field, title: c.title, width: c.width || undefined, headerSort: false, hozAlign: c.align,
          formatter: (cell) => {
            const colour = cell.getRow().getData()._colours?.[cell.getField()];
            cell.getElement().style.backgroundColor = colour || '';
            cell.getElement().style.color = colour ? '#fff' : '';
            const v = cell.getValue();
            return document.createTextNode(v === null || v === undefined ? '' : String(v));
          },
        })),
      }));
    }
  };
  pages.forEach(([caption], i) => tabbar.append(el('button', { type: 'button', role: 'tab', onclick: () => select(i) }, caption)));

  const dlg = el('dialog', { id: 'LmrUserSessionAnalyserForm' });
  const result = new Promise((resolve) => dlg.addEventListener('close', () => {
    if (chart) chart.destroy();
    resolve(dlg.returnValue);
    dlg.remove();
  }, { once: true }));
  const form = el('form', { method: 'dialog', class: 'buttons' },
    el('button', { type: 'button', id: 'btnReplayUserSession', onclick: () => openReplay(ctx, model.sessionId) }, 'Replay User Session'),
    el('button', { value: 'ok', id: 'btnOK' }, 'OK'),
    el('button', { value: 'cancel', id: 'btnCancel' }, 'Cancel'));
  const edit = el('input', { id: 'edUserSessionID', readonly: '', style: 'width: 100%;' });
  edit.value = model.sessionId;
  dlg.append(el('div', { class: 'title', id: 'analyserCaption', text: model.caption }),
    el('div', { class: 'body' }, edit, tabbar, ...pages.map(([, p]) => p), form));
  document.body.append(dlg);
  select(0);
  dlg.showModal();
  if (model.error) await ctx.showMessage(model.error);
  return result;
}

export default {
  async open(ctx, opts = {}) {
    const sessionId = opts.userSessionId || (ctx.args && (ctx.args.sessionId || ctx.args.userSessionId));
    if (sessionId) return showAnalyser(ctx, sessionId);
    const answer = await askText('Please enter User Session ID: ');
    const found = await ctx.wait(ctx.api.post(`${URL}/Find`, { text: answer.text, ok: answer.ok }));
    if (!found.found) return ctx.showMessage(found.message);
    return showAnalyser(ctx, found.id);
  },
};
