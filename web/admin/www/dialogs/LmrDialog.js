// Common part of the property editor dialogs: a modal <dialog> that reports 'OK' or 'Cancel'.
import { loadAdminStyles } from '../js/AdminFrame.js';
import { el } from '../../js/dom.js';
export { el };

// A fresh dialog with the given id (a previous one of that id is removed).
export function createDialog(id, caption) {
  loadAdminStyles();
  const old = document.getElementById(id);
  if (old) old.remove();
  const title = el('h2', { class: 'caption' }, caption);
  const content = el('div', { class: 'content' });
  const buttons = el('div', { class: 'buttons' });
  const form = el('form', { method: 'dialog', onsubmit: (e) => e.preventDefault() }, title, content, buttons);
  const dialog = el('dialog', { id, class: 'lmr-dialog' }, form);
  document.body.append(dialog);
  return { dialog, title, content, buttons };
}

// Shows the dialog modally; resolves with its modal result. The Escape key counts as Cancel.
export function showModal(dialog, onClose) {
  return new Promise((resolve) => {
    let result = 'Cancel';
    dialog.modalResult = (r) => { result = r; dialog.close(); };
    dialog.addEventListener('cancel', () => { result = 'Cancel'; });
    dialog.addEventListener('close', () => {
      dialog.remove();
      try { if (onClose) onClose(result); } finally { resolve(result); }
    }, { once: true });
    dialog.showModal();
  });
}

export function errorText(e) {
  return (e && e.body && (e.body.error || e.body.message)) || (e && e.message) || String(e);
}
