// List property editor: the items of a separated list as ticked rows, with suggestions.
//   const form = new TLmrListPropertyEditorForm(ctx);        // ctx: { api, showMessage }
//   await form.Initialise(name, items, ';', candidates);
//   form.ShowModal((result) => { if (result === 'OK') use(form.FSelectedListItems); });
// or: const { ok, value } = await openListPropertyEditor(ctx, { name, items, separator, candidates });
import { el, createDialog, showModal, errorText } from './LmrDialog.js';

const BASE = '/api/admin/dialogs/ListPropertyEditor';

export class TLmrListPropertyEditorForm {
  constructor({ api, showMessage }) {
    this.api = api;
    this.showMessage = showMessage || ((t) => window.alert(t));
    this.Caption = 'Lmr List Property Editor';
    this.FListPropertyName = '';
    this.FListSeparator = ';';
    this.FSelectedListItems = '';
    this.rows = [];
  }

  async Initialise(propertyName, itemsText, separator = ';', candidatesText = '') {
    this.FListPropertyName = propertyName;
    try {
      const r = await this.api.post(`${BASE}/Initialise`,
        { name: propertyName, items: itemsText || '', separator: separator || ';', candidates: candidatesText || '' });
      if (r.error) await this.showMessage(r.error);
      this.Caption = r.caption;
      this.FListSeparator = r.separator;
      this.rows = r.rows.map((x) => ({ ...x }));
    } catch (e) {
      await this.showMessage(`TLmrListPropertyEditorForm.Initialise: ${errorText(e)}`);
    }
  }

  // Shows the form; callback(result) runs after OK or Cancel ('OK' | 'Cancel').
  ShowModal(callback) {
    const { dialog, content, buttons } = createDialog('LmrListPropertyEditorForm', this.Caption);
    const tbody = el('tbody');
    let current = 0;
    const render = () => {
      tbody.replaceChildren();
      this.rows.forEach((row, i) => {
        const tick = el('input', { type: 'checkbox', 'aria-label': 'Selected' });
        tick.checked = !!row.Selected;
        tick.addEventListener('change', () => { row.Selected = tick.checked; });
        const item = el('input', { type: 'text', maxlength: '255', 'aria-label': 'Item', value: row.Item });
        item.addEventListener('input', () => { row.Item = item.value; });
        const tr = el('tr', { class: i === current ? 'current' : '' },
          el('td', {}, String(row.ID)), el('td', {}, tick), el('td', {}, item));
        tr.addEventListener('focusin', () => { current = i; for (const r of tbody.children) r.classList.remove('current'); tr.classList.add('current'); });
        tbody.append(tr);
      });
    };
    render();
    const grid = el('table', { id: 'UniDBGridLmrListEd' },
      el('thead', {}, el('tr', {}, el('th', {}, 'ID'), el('th', {}, 'Selected'), el('th', {}, 'Item'))), tbody);
    const nav = el('div', { id: 'UniDBNavigatorListEd', class: 'navigator' },
      el('button', { type: 'button', title: 'Insert', id: 'btnListEdAdd', onclick: () => {
        this.rows.push({ ID: this.rows.length + 1, Selected: false, Item: '' });
        current = this.rows.length - 1;
        render();
        tbody.lastElementChild.querySelector('input[type=text]').focus();
      } }, '+'),
      el('button', { type: 'button', title: 'Delete', id: 'btnListEdDelete', onclick: () => {
        if (!this.rows.length) return;
        this.rows.splice(current, 1);
        current = Math.max(0, Math.min(current, this.rows.length - 1));
        render();
      } }, '\u2212'));
    content.append(nav, el('div', { class: 'listbox' }, grid));
    buttons.append(
      el('button', { type: 'button', id: 'btnOK', onclick: () => this.btnOKClick(dialog) }, 'OK'),
      el('button', { type: 'button', id: 'btnCancel', onclick: () => this.btnCancelClick(dialog) }, 'Cancel'));
    return showModal(dialog, (result) => {
      if (result !== 'OK') this.FSelectedListItems = '';
      if (callback) callback(result, this);
    });
  }

  async btnOKClick(dialog) {
    try {
      const r = await this.api.post(`${BASE}/OK`, { separator: this.FListSeparator, rows: this.rows });
      this.FSelectedListItems = r.value;
      dialog.modalResult('OK');
    } catch (e) {
      await this.showMessage(`TLmrListPropertyEditorForm.btnOKClick: ${errorText(e)}`);
    }
  }

  btnCancelClick(dialog) {
    this.FSelectedListItems = '';
    dialog.modalResult('Cancel');
  }
}

export async function openListPropertyEditor(ctx, { name, items = '', separator = ';', candidates = '' }) {
  const form = new TLmrListPropertyEditorForm(ctx);
  if (!name) return { ok: false, value: '' };
  await form.Initialise(name, items, separator, candidates);
  const result = await form.ShowModal();
  return { ok: result === 'OK', value: result === 'OK' ? form.FSelectedListItems : '' };
}
