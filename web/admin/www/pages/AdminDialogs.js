// Small modal dialogs of the configuration grids: list, date-time and SQL editors, confirmation.
// Each resolves with the result on OK and null on Cancel.

export function el(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'class') e.className = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else if (k === 'value') e.value = v;
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c);
  return e;
}

const STYLE = `
dialog.admin-dialog { border: 1px solid #0078d7; padding: 0 12px 10px; min-width: 360px; max-width: 90vw; }
dialog.admin-dialog.wide { width: 90vw; }
dialog.admin-dialog .dlg-caption { font-size: 14px; margin: 0 -12px 10px; padding: 6px 12px; background: #0078d7; color: #fff; }
dialog.admin-dialog .buttons { margin-top: 10px; display: flex; gap: 8px; align-items: center; flex-wrap: wrap; }
dialog.admin-dialog label { display: block; margin-top: 6px; }
dialog.admin-dialog .buttons label { display: inline; margin: 0; }
dialog.admin-dialog .list-items { max-height: 50vh; overflow: auto; border: 1px solid #ccc; padding: 4px; }
dialog.admin-dialog .list-item { display: flex; gap: 6px; margin: 2px 0; }
dialog.admin-dialog textarea { width: 100%; box-sizing: border-box; font-family: monospace; }
dialog.admin-dialog iframe { width: 100%; height: 40vh; border: 1px solid #ccc; background: #fff; }
.grid-toolbar { display: flex; gap: 12px; align-items: center; margin: 6px 0; }
.grid-toolbar fieldset { margin: 0; padding: 2px 6px; }
.navigator button { min-width: 30px; }
`;
if (!document.getElementById('adminDialogStyle')) {
  const style = document.createElement('style');
  style.id = 'adminDialogStyle';
  style.textContent = STYLE;
  document.head.append(style);
}

// A modal dialog; build(dlg, close) fills it and calls close(result) on OK or Cancel.
export function modal(id, caption, build) {
  return new Promise((resolve) => {
    const dlg = el('dialog', { id, class: 'admin-dialog' });
    dlg.append(el('h2', { class: 'dlg-caption' }, caption));
    let result = null;
    const close = (r) => { result = r; dlg.close(); };
    build(dlg, close);
    dlg.addEventListener('cancel', () => { result = null; });
    dlg.addEventListener('close', () => { dlg.remove(); resolve(result); }, { once: true });
    document.body.append(dlg);
    dlg.showModal();
  });
}

function buttons(close, okResult) {
  return el('div', { class: 'buttons' },
    el('button', { type: 'button', class: 'btnOK', onclick: () => close(okResult()) }, 'OK'),
    el('button', { type: 'button', class: 'btnCancel', onclick: () => close(null) }, 'Cancel'));
}

// List editor: the items of a ";"-separated value and the suggestions, ticked when in the value.
export function listEditor(name, value, separator, candidates) {
  const sep = separator || ';';
  const split = (t) => (t ? t.split(sep) : []);
  const current = split(value);
  let items = current.slice();
  if (candidates) {
    const seen = new Set();
    items = current.concat(split(candidates))
      .sort((a, b) => a.toLowerCase().localeCompare(b.toLowerCase()))
      .filter((t) => { const k = t.toLowerCase(); if (seen.has(k)) return false; seen.add(k); return true; });
  }
  const lowered = new Set(current.map((t) => t.toLowerCase()));
  return modal('dlgLmrListPropertyEditor', `Lmr List Property Editor for: ${name}`, (dlg, close) => {
    const list = el('div', { class: 'list-items' });
    const addRow = (text, checked) => {
      const box = el('input', { type: 'checkbox' });
      box.checked = checked;
      list.append(el('label', { class: 'list-item' }, box, el('span', {}, text)));
    };
    items.forEach((t) => addRow(t, lowered.has(t.toLowerCase())));
    const add = el('input', { class: 'list-add', placeholder: 'New item' });
    dlg.append(list, el('div', { class: 'list-add-row' }, add,
      el('button', { type: 'button', onclick: () => { if (add.value) { addRow(add.value, true); add.value = ''; } } }, 'Add')),
    buttons(close, () => [...list.querySelectorAll('.list-item')]
      .filter((r) => r.querySelector('input').checked)
      .map((r) => r.querySelector('span').textContent)
      .filter((t) => t !== '')
      .join(sep)));
  });
}

export function dateTimeEditor(name, shown) {
  return modal('dlgLmrDateTimeEditor', `Lmr Date Time Editor: ${name}`, (dlg, close) => {
    const input = el('input', { type: 'datetime-local', step: '1', id: 'UniDateTimePickerInput', value: shown });
    dlg.append(input, buttons(close, () => input.value));
  });
}

export function sqlEditor(name, sql) {
  return modal('dlgLmrSQLPropertyEditor', `Lmr SQL Property Editor for: ${name}`, (dlg, close) => {
    const memo = el('textarea', { id: 'memoSQLCode', rows: '14', cols: '90', value: sql });
    dlg.append(memo, buttons(close, () => memo.value));
  });
}

export function confirmBox(text) {
  return modal('dlgConfirm', 'Confirm', (dlg, close) => {
    dlg.append(el('p', {}, text), el('div', { class: 'buttons' },
      el('button', { type: 'button', class: 'btnOK', onclick: () => close(true) }, 'OK'),
      el('button', { type: 'button', class: 'btnCancel', onclick: () => close(null) }, 'Cancel')));
  });
}
