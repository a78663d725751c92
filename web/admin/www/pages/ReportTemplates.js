// Report template selector and editor of the report grid's template column.
import { el, modal } from './AdminDialogs.js';
import { openSQLPropertyEditor } from '../dialogs/LmrSQLPropertyEditorForm.js';

const BASE = '/api/page/tabReportConfig/Templates';

function apiMessage(e) {
  return (e && e.body && (e.body.error || e.body.message)) || (e && e.message) || String(e);
}

// The editor of one template file; OK saves it, Cancel leaves the file as it was.
async function openReportTemplateEditor(ctx, name) {
  const init = await ctx.api.post(`${BASE}/Load`, { name });
  if (!init.ok) await ctx.showMessage(init.message);
  return modal('dlgReportTemplateEditor', init.caption, (dlg, close) => {
    const memo = el('textarea', { id: 'htmlmemoReportTemplate', rows: '14', value: init.text || '' });
    const viewer = el('iframe', { id: 'htmlmemoReportViewer', sandbox: '', title: 'Report Viewer' });
    const start = el('input', { type: 'datetime-local', step: '1', id: 'dtpPeriodStart', value: init.periodStart });
    const end = el('input', { type: 'datetime-local', step: '1', id: 'dtpPeriodEnd', value: init.periodEnd });
    const test = async () => {
      try {
        const r = await ctx.wait(ctx.api.post(`${BASE}/TestReport`, { text: memo.value, periodStart: start.value, periodEnd: end.value }));
        viewer.srcdoc = r.html;
        if (r.message) await ctx.showMessage(r.message);
      } catch (e) { await ctx.showMessage(`Execute SQL: ${apiMessage(e)}`); }
    };
    const ok = async () => {
      if (!init.ok) { close(null); return; }
      try {
        const r = await ctx.wait(ctx.api.post(`${BASE}/Save`, { name, text: memo.value }));
        if (!r.ok) { await ctx.showMessage(r.message); close(null); return; }
        close(true);
      } catch (e) { await ctx.showMessage(`TLmrReportTemplateEditorForm.btnOKClick: Error: ${apiMessage(e)}`); close(null); }
    };
    dlg.classList.add('wide');
    dlg.append(
      el('fieldset', { class: 'grp' }, el('legend', {}, 'Report Template'), memo),
      el('fieldset', { class: 'grp' }, el('legend', {}, 'Report Viewer'), viewer),
      el('div', { class: 'buttons' },
        el('button', { type: 'button', id: 'btnCancel', onclick: () => close(null) }, 'Cancel'),
        el('button', { type: 'button', id: 'btnOK', onclick: ok }, 'OK'),
        el('button', { type: 'button', id: 'btnTestReport', onclick: test }, 'Test Report'),
        el('label', {}, 'Date Range:'), start, el('label', {}, 'to'), end,
        el('button', { type: 'button', id: 'btnSQLEditorTool', onclick: () => openSQLPropertyEditor(ctx, { name: 'Ad Hoc', sql: '' }) }, 'SQL Editor Tool')));
  });
}

// Resolves with the chosen template name on OK, null on Cancel.
export async function openReportTemplateSelector(ctx, current) {
  const list = await ctx.api.get(BASE);
  return modal('dlgReportTemplateSelector', list.caption, (dlg, close) => {
    const names = list.names.slice();
    if (current && !names.includes(current)) names.unshift(current);
    const cmb = el('select', { id: 'cmbReportTemplateNames' }, ...names.map((n) => el('option', { value: n }, n)));
    cmb.value = current || (names[0] || '');
    const newName = el('input', { id: 'edNewTemplateName' });
    const guard = (fn) => async () => { try { await fn(); } catch (e) { await ctx.showMessage(apiMessage(e)); } };
    dlg.append(
      el('label', { for: 'cmbReportTemplateNames' }, 'Select Report Template Name'), cmb,
      el('button', { type: 'button', id: 'btnEditTemplate', onclick: guard(() => openReportTemplateEditor(ctx, cmb.value)) }, 'Edit Report Template'),
      el('label', { for: 'edNewTemplateName' }, 'New Report Template Name'), newName,
      el('button', { type: 'button', id: 'btnCreateReportTemplate', onclick: guard(async () => {
        const r = await ctx.wait(ctx.api.post(`${BASE}/Copy`, { source: cmb.value, newName: newName.value }));
        if (!r.ok) { await ctx.showMessage(r.message); return; }
        await openReportTemplateEditor(ctx, r.name);
      }) }, 'Copy Report Template'),
      el('div', { class: 'buttons' },
        el('button', { type: 'button', id: 'btnSelectorOK', onclick: () => close(cmb.value) }, 'OK'),
        el('button', { type: 'button', id: 'btnSelectorCancel', onclick: () => close(null) }, 'Cancel')));
  });
}
