// Read-only text viewer.
//   const form = new TLmrRTFViewerForm(); form.Initialise(title, text); await form.ShowModal();
// or: await openTextViewer(title, text);
import { el, createDialog, showModal } from './LmrDialog.js';

export class TLmrRTFViewerForm {
  constructor() {
    this.title = 'Lmr Text Viewer';
    this.text = '';
  }

  Initialise(title, text) {
    this.title = title || '';
    this.text = text || '';
  }

  ShowModal(callback) {
    const { dialog, content, buttons } = createDialog('LmrRTFViewerForm', 'Lmr Text Viewer');
    const memo = el('textarea', { id: 'memoTextViewer', rows: '20', readonly: true });
    memo.value = this.text;
    content.append(el('fieldset', { id: 'grpTextViewer' }, el('legend', {}, this.title), memo));
    buttons.append(el('button', { type: 'button', id: 'btnOK', onclick: () => dialog.modalResult('OK') }, 'OK'));
    return showModal(dialog, (result) => { if (callback) callback(result, this); });
  }
}

export function openTextViewer(title, text) {
  const form = new TLmrRTFViewerForm();
  form.Initialise(title, text);
  return form.ShowModal();
}
