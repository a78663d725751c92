// "Lmr Event Range DEX Analyser": every "ActiveTime" event of a period.
// open(ctx, { title, periodStart, periodEnd }) (or the same in ctx.args) with "YYYY-MM-DDThh:mm:ss" or
// "dd/MM/yyyy HH:mm:ss" texts.
import { el } from './DEXFormDialog.js';
import { buildAnalyserForm } from './DEXAnalyserView.js';

function pickerText(d) {
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}

// The picker's own form of a period text.
function toPicker(text) {
  if (!text) return '';
  const m = /^(\d{2})\/(\d{2})\/(\d{4})[ T](\d{2}):(\d{2})(?::(\d{2}))?/.exec(text);
  if (m) return `${m[3]}-${m[2]}-${m[1]}T${m[4]}:${m[5]}:${m[6] ?? '00'}`;
  return text.replace(' ', 'T').slice(0, 19);
}

export default {
  async open(ctx, opts) {
    opts = opts ?? ctx.args ?? {};
    const now = new Date();
    const start = el('input', { type: 'datetime-local', step: '1', id: 'UniDateTimePeriodStart' });
    const end = el('input', { type: 'datetime-local', step: '1', id: 'UniDateTimePeriodEnd' });
    start.value = toPicker(opts.periodStart) || pickerText(new Date(now.getTime() - 24 * 3600 * 1000));
    end.value = toPicker(opts.periodEnd) || pickerText(now);
    const title = opts.title ?? '';
    let view;
    const analyse = async () => {
      const r = await ctx.wait(ctx.api.post('/api/form/EventRangeAnalyser/Analyse',
        { title, periodStart: start.value, periodEnd: end.value }));
      if (r.message) { await ctx.showMessage(r.message); return; }
      view.show(r);
      start.value = r.periodStart;
      end.value = r.periodEnd;
    };
    const selection = el('div', { class: 'lmr-row' },
      el('label', { for: 'UniDateTimePeriodStart' }, 'Period Start'), start,
      el('label', { for: 'UniDateTimePeriodEnd' }, 'Period End'), end,
      el('button', { id: 'btnAnalyseEvents', onclick: analyse }, 'Analyse Events'));
    view = buildAnalyserForm(ctx, { id: 'LmrDEXEventRangeAnalyserForm', caption: 'Lmr Event Range DEX Analyser',
      selection, withComputerButton: true });
    await analyse();
  },
};
