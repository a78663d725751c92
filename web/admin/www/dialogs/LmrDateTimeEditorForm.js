// Date-time editor: a stored date-time (ISO 8601, "yyyy-mm-dd hh:nn:ss" or a day number) in a picker.
//   const form = new TLmrDateTimeEditorForm(ctx);             // ctx: { api, showMessage }
//   await form.Initialise(name, valueText);
//   form.ShowModal((result) => { if (result === 'OK') store(form.Value); });
// FDateTimeInput: the picked "yyyy-mm-ddThh:nn:ss"; Value: the text to store (ISO 8601 UTC, or the
// original text when the value was confirmed unchanged).
// or: const { ok, value } = await openDateTimeEditor(ctx, { name, value });
import { el, createDialog, showModal, errorText } from './LmrDialog.js';

const BASE = '/api/admin/dialogs/DateTimeEditor';

export class TLmrDateTimeEditorForm {
  constructor({ api, showMessage }) {
    this.api = api;
    this.showMessage = showMessage || ((t) => window.alert(t));
    this.Caption = 'Lmr Date Time Editor';
    this.FDateTimeInput = '';
    this.Value = '';
    this.closed = false;
  }

  async Initialise(propertyName, valueText) {
    this.name = propertyName;
    this.original = valueText || '';
    try {
      const r = await this.api.post(`${BASE}/Initialise`, { name: propertyName, value: this.original });
      if (r.error) await this.showMessage(r.error);
      this.Caption = r.caption;
      this.picker = r.picker;
      this.closed = r.closed;
    } catch (e) {
      await this.showMessage(`TLmrDateTimeEditorForm.Initialise: ${errorText(e)}`);
      this.closed = true;
    }
  }

  ShowModal(callback) {
    if (this.closed) {
      if (callback) callback('Cancel', this);
      return Promise.resolve('Cancel');
    }
    const { dialog, content, buttons } = createDialog('LmrDateTimeEditorForm', this.Caption);
    const input = el('input', { type: 'datetime-local', step: '1', id: 'UniDateTimePickerInput', title: 'UTC', value: this.picker });
    content.append(input);
    buttons.append(
      el('button', { type: 'button', id: 'btnOK', onclick: async () => {
        try {
          const r = await this.api.post(`${BASE}/OK`, { name: this.name, value: this.original, picker: input.value });
          if (r.error) { await this.showMessage(r.error); return; }
          this.FDateTimeInput = input.value;
          this.Value = r.value;
          dialog.modalResult('OK');
        } catch (e) {
          await this.showMessage(`TLmrDateTimeEditorForm.btnOKClick: ${errorText(e)}`);
        }
      } }, 'OK'),
      el('button', { type: 'button', id: 'btnCancel', onclick: () => dialog.modalResult('Cancel') }, 'Cancel'));
    return showModal(dialog, (result) => {
      if (result !== 'OK') { this.FDateTimeInput = ''; this.Value = ''; }
      if (callback) callback(result, this);
    });
  }
}

export async function openDateTimeEditor(ctx, { name, value = '' }) {
  const form = new TLmrDateTimeEditorForm(ctx);
  await form.Initialise(name, value);
  const result = await form.ShowModal();
  return { ok: result === 'OK', value: result === 'OK' ? form.Value : '' };
}
