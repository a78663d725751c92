// Modal forms of the analysers and the session replay: a native <dialog> with a caption bar,
// a prompt box, string grids (name/value and count tables) and a local timer helper.
import { alignCell, noRowsRow } from '../js/grids.js';
import { el } from '../js/dom.js';
export { el };

const STYLE = `
dialog.lmr-form { padding: 0; border: 1px solid #0078d7; width: min(1400px, 96vw); max-height: 96vh; }
dialog.lmr-form .lmr-caption { background: #0078d7; color: #fff; padding: 6px 10px; }
dialog.lmr-form .lmr-body { padding: 8px; display: flex; flex-direction: column; gap: 8px; overflow: auto; max-height: calc(96vh - 34px); }
dialog.lmr-form .lmr-row { display: flex; gap: 8px; align-items: center; flex-wrap: wrap; }
dialog.lmr-form fieldset { border: 1px solid #bbb; padding: 4px 6px; margin: 0; }
dialog.lmr-form legend { font-size: 12px; color: #333; }
table.lmr-sgrid { border-collapse: collapse; font-size: 12px; }
table.lmr-sgrid th { background: #0078d7; color: #fff; font-weight: normal; padding: 2px 6px; text-align: left; border: 1px solid #ccc; }
table.lmr-sgrid td { padding: 2px 6px; border: 1px solid #ddd; height: 20px; white-space: nowrap; }
table.lmr-sgrid tr.selected td { outline: 2px solid #0078d7; outline-offset: -2px; }
dialog.lmr-prompt { border: 1px solid #0078d7; padding: 0; min-width: 360px; }
dialog.lmr-prompt p { margin: 0; padding: 14px 14px 6px; }
dialog.lmr-prompt input { margin: 0 14px 12px; width: calc(100% - 28px); }
dialog.lmr-prompt .buttons, dialog.lmr-form .buttons { text-align: right; padding: 6px; background: #f0f0f0; }
dialog.lmr-prompt .buttons button, dialog.lmr-form .buttons button { margin-left: 6px; }
.tabulator-row.lmr-current { outline: 3px solid #000; outline-offset: -3px; font-weight: 600; }
.lmr-tabbar { display: flex; gap: 2px; border-bottom: 1px solid #aaa; }
.lmr-tabbar [role=tab] { padding: 4px 10px; border: 1px solid #aaa; border-bottom: none; background: #ddd; cursor: pointer; }
.lmr-tabbar [role=tab][aria-selected=true] { background: #fff; font-weight: 600; }
`;

function ensureStyle() {
  if (document.getElementById('lmr-form-style')) return;
  document.head.append(el('style', { id: 'lmr-form-style' }, STYLE));
}

// A modal form; close() removes it and runs the onClose callbacks (timers, etc.).
export function createForm(id, caption) {
  ensureStyle();
  document.getElementById(id)?.remove();
  const captionEl = el('div', { class: 'lmr-caption', id: `${id}-caption` }, caption);
  const body = el('div', { class: 'lmr-body' });
  const dlg = el('dialog', { class: 'lmr-form', id }, captionEl, body);
  const closers = [];
  const form = {
    dlg, body,
    setCaption(text) { captionEl.textContent = text; },
    onClose(fn) { closers.push(fn); },
    close() { for (const fn of closers) fn(); dlg.close(); dlg.remove(); },
  };
  dlg.addEventListener('cancel', (e) => { e.preventDefault(); form.close(); });
  document.body.append(dlg);
  dlg.showModal();
  return form;
}

// OK/Cancel buttons that close the form.
export function okCancel(form) {
  return el('div', { class: 'buttons' },
    el('button', { id: `${form.dlg.id}-OK`, onclick: () => form.close() }, 'OK'),
    el('button', { id: `${form.dlg.id}-Cancel`, onclick: () => form.close() }, 'Cancel'));
}

// Asks for a text (OK/Cancel); resolves to the text, or null on Cancel.
export function prompt(text) {
  ensureStyle();
  const input = el('input', { id: 'lmrPromptInput' });
  const dlg = el('dialog', { class: 'lmr-prompt', id: 'lmrPrompt' });
  return new Promise((resolve) => {
    const done = (v) => { dlg.close(); dlg.remove(); resolve(v); };
    const form = el('form', { onsubmit: (e) => { e.preventDefault(); done(input.value); } },
      el('p', {}, text), input,
      el('div', { class: 'buttons' }, el('button', { id: 'lmrPromptOK', type: 'submit' }, 'OK'),
        el('button', { id: 'lmrPromptCancel', type: 'button', onclick: () => done(null) }, 'Cancel')));
    dlg.append(form);
    dlg.addEventListener('cancel', (e) => { e.preventDefault(); done(null); });
    document.body.append(dlg);
    dlg.showModal();
    input.focus();
  });
}

// A coloured cell: white text on the colour.
function paint(td, colour) {
  if (colour) { td.style.background = colour; td.style.color = '#fff'; }
}

// Name/value grid {titles, rows: [{name, value, nameColour, valueColour}]}.
export function renderNVPGrid(table, grid) {
  table.replaceChildren(el('tr', {}, el('th', {}, grid.titles[0]), el('th', {}, grid.titles[1])));
  for (const r of grid.rows) {
    const n = el('td', {}, r.name), v = alignCell(el('td', {}, r.value), r.value);
    paint(n, r.nameColour);
    paint(v, r.valueColour ?? r.colour);
    table.append(el('tr', {}, n, v));
  }
}

// Key statistics {name, value, colour} rows.
export function renderKeyStats(table, titles, rows) {
  renderNVPGrid(table, { titles, rows: rows.map((r) => ({ name: r.name, value: r.value, valueColour: r.colour })) });
}

// Count table: columns, rows of {text, colour} cells; a click selects the row.
export function renderCountTable(table, columns, rows) {
  table.replaceChildren(el('tr', {}, ...columns.map((c) => el('th', {}, c))));
  for (const r of rows) {
    const tr = el('tr', {}, ...r.map((c) => { const td = alignCell(el('td', {}, c.text), c.text); paint(td, c.colour); return td; }));
    tr.addEventListener('click', () => {
      for (const s of table.querySelectorAll('tr.selected')) s.classList.remove('selected');
      tr.classList.add('selected');
    });
    table.append(tr);
  }
  if (!rows.length) table.append(noRowsRow(columns.length));
}

export function selectedFirstCell(table) {
  const tr = table.querySelector('tr.selected');
  return tr ? tr.cells[0].textContent : null;
}

// A timer for a form: the handler is skipped while the previous run still works; the form's
// close stops it. Uses the frame's page timers when the opener passed them.
export function formTimer(ctx, form, ms, fn) {
  if (ctx.addTimer) { const stop = ctx.addTimer(ms, fn); form.onClose(stop); return stop; }
  let busy = false;
  const h = setInterval(async () => {
    if (busy) return;
    busy = true;
    try { await fn(); } catch (e) { console.warn(e); } finally { busy = false; }
  }, ms);
  const stop = () => clearInterval(h);
  form.onClose(stop);
  return stop;
}

// Tabs inside a form: [{id, caption, content}] -> element; returns { box, active() }.
export function formTabs(tabs) {
  const bar = el('div', { class: 'lmr-tabbar', role: 'tablist' });
  const box = el('div', {}, bar);
  let active = tabs[0]?.id;
  const panels = tabs.map((t) => {
    const btn = el('div', { role: 'tab', id: `tab-${t.id}`, 'aria-selected': String(t.id === active) }, t.caption);
    const panel = el('div', { id: t.id }, t.content);
    panel.hidden = t.id !== active;
    btn.addEventListener('click', () => {
      active = t.id;
      for (const p of panels) { p.btn.setAttribute('aria-selected', String(p.t.id === active)); p.panel.hidden = p.t.id !== active; }
    });
    bar.append(btn);
    box.append(panel);
    return { t, btn, panel };
  });
  return { box, active: () => active };
}
