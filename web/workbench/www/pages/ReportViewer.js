// The report viewer ("Lmr Report Viewer: " + name): the stored HTML in a sandboxed frame, where no
// script runs and nothing reaches the workbench page. Empty HTML closes the viewer at once.
export function openReportViewer({ caption, html }) {
  if (!html) return Promise.resolve('cancel');
  const dlg = document.createElement('dialog');
  dlg.className = 'lmr-dialog';
  dlg.id = 'LmrReportViewerForm';
  dlg.style.width = '85vw';
  const head = document.createElement('div');
  head.className = 'title';
  head.textContent = caption;
  const frame = document.createElement('iframe');
  frame.id = 'htmlmemoReportViewer';
  frame.title = 'Report Viewer';
  frame.setAttribute('sandbox', '');
  frame.setAttribute('referrerpolicy', 'no-referrer');
  frame.style.cssText = 'width: 100%; height: 70vh; border: 1px solid #ccc; background: #fff;';
  frame.srcdoc = html;
  const form = document.createElement('form');
  form.method = 'dialog';
  const bar = document.createElement('div');
  bar.className = 'buttons';
  for (const [value, text] of [['ok', 'OK'], ['cancel', 'Cancel']]) {
    const b = document.createElement('button');
    b.value = value;
    b.textContent = text;
    bar.append(b);
  }
  form.append(bar);
  dlg.append(head, frame, form);
  document.body.append(dlg);
  return new Promise((resolve) => {
    dlg.addEventListener('close', () => { resolve(dlg.returnValue); dlg.remove(); }, { once: true });
    dlg.showModal();
  });
}

export default { open: (ctx) => openReportViewer(ctx.args || {}) };
