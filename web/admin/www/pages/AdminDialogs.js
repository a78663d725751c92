// Modal dialogs of the configuration grids and report templates: a plain modal and the delete
// confirmation. Each resolves with the result on OK and null on Cancel.
import { el } from '../../js/dom.js';
export { el };

const STYLE = `
dialog.admin-dialog { border: 1px solid #0078d7; padding: 0 12px 10px; min-width: 360px; max-width: 90vw; }
dialog.admin-dialog.wide { width: 90vw; }
dialog.admin-dialog .dlg-caption { font-size: 14px; margin: 0 -12px 10px; padding: 6px 12px; background: #0078d7; color: #fff; }
dialog.admin-dialog .buttons { margin-top: 10px; display: flex; gap: 8px; align-items: center; flex-wrap: wrap; }
dialog.admin-dialog label { display: block; margin-top: 6px; }
dialog.admin-dialog .buttons label { display: inline; margin: 0; }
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

export function confirmBox(text) {
  return modal('dlgConfirm', 'Confirm', (dlg, close) => {
    dlg.append(el('p', {}, text), el('div', { class: 'buttons' },
      el('button', { type: 'button', class: 'btnOK', onclick: () => close(true) }, 'OK'),
      el('button', { type: 'button', class: 'btnCancel', onclick: () => close(null) }, 'Cancel')));
  });
}
