// SQL property editor: edit an SQL text and test-run it as a report section over a date range.
//   const form = new TLmrSQLPropertyEditorForm(ctx);         // ctx: { api, showMessage, wait }
//   await form.Initialise(name, sql);
//   form.ShowModal((result) => { if (result === 'OK') use(form.FSQLCode); });
// or: const { ok, value } = await openSQLPropertyEditor(ctx, { name, sql });
import { el, createDialog, showModal, errorText } from './LmrDialog.js';

const BASE = '/api/admin/dialogs/SQLPropertyEditor';

export class TLmrSQLPropertyEditorForm {
  constructor({ api, showMessage, wait }) {
    this.api = api;
    this.showMessage = showMessage || ((t) => window.alert(t));
    this.wait = wait || ((p) => p);
    this.Caption = 'Lmr SQL Property Editor';
    this.FSQLPropertyName = '';
    this.FSQLCode = '';
    this.sql = '';
    this.periodStart = '';
    this.periodEnd = '';
  }

  async Initialise(propertyName, sqlText) {
    this.FSQLPropertyName = propertyName;
    this.sql = sqlText || '';
    try {
      const r = await this.api.post(`${BASE}/Initialise`, { name: propertyName, sql: this.sql });
      this.Caption = r.caption;
      this.periodStart = r.periodStart;
      this.periodEnd = r.periodEnd;
    } catch (e) {
      await this.showMessage(`TLmrSQLPropertyEditorForm.Initialise: ${errorText(e)}`);
    }
  }

  ShowModal(callback) {
    const { dialog, content, buttons } = createDialog('LmrSQLPropertyEditorForm', this.Caption);
    const memo = el('textarea', { id: 'memoSQLCode', rows: '8', spellcheck: 'false' });
    memo.value = this.sql;
    const expanded = el('textarea', { id: 'memoSQLResults', rows: '5', readonly: true });
    const viewer = el('iframe', { id: 'htmlmemoViewer', sandbox: '', title: 'HTML Viewer' });
    const start = el('input', { type: 'datetime-local', step: '1', id: 'dtpPeriodStart', title: 'UTC', value: this.periodStart });
    const end = el('input', { type: 'datetime-local', step: '1', id: 'dtpPeriodEnd', title: 'UTC', value: this.periodEnd });
    content.append(
      el('fieldset', {}, el('legend', {}, 'SQL Code'), memo),
      el('fieldset', {}, el('legend', {}, 'Expanded SQL'), expanded),
      el('fieldset', {}, el('legend', {}, 'HTML Viewer'), viewer));
    const execute = async () => {
      try {
        const r = await this.wait(this.api.post(`${BASE}/ExecuteSQL`,
          { sql: memo.value, periodStart: start.value, periodEnd: end.value }));
        expanded.value = r.expandedSQL;
        viewer.srcdoc = r.html;
        dialog.dataset.html = r.html;
        if (r.error) await this.showMessage(r.error);
      } catch (e) {
        await this.showMessage(`Execute SQL: ${errorText(e)}`);
      }
    };
    buttons.append(
      el('span', {}, 'Date Range:'), start, el('span', {}, 'to'), end,
      el('button', { type: 'button', id: 'btnExecuteSQL', onclick: execute }, 'Execute SQL'),
      el('button', { type: 'button', id: 'btnOK', onclick: () => {
        this.FSQLCode = memo.value;
        dialog.modalResult('OK');
      } }, 'OK'),
      el('button', { type: 'button', id: 'btnCancel', onclick: () => {
        this.FSQLCode = '';
        dialog.modalResult('Cancel');
      } }, 'Cancel'));
    return showModal(dialog, (result) => {
      if (result !== 'OK') this.FSQLCode = '';
      if (callback) callback(result, this);
    });
  }
}

export async function openSQLPropertyEditor(ctx, { name, sql = '' }) {
  const form = new TLmrSQLPropertyEditorForm(ctx);
  await form.Initialise(name, sql);
  const result = await form.ShowModal();
  return { ok: result === 'OK', value: result === 'OK' ? form.FSQLCode : '' };
}
