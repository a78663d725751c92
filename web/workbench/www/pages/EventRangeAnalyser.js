// "Lmr Event Range DEX Analyser": every "ActiveTime" event of a period.
// open(ctx, { title, periodStart, periodEnd }) with "YYYY-MM-DDThh:mm:ss" texts.
import { el } from './DEXFormDialog.js';
import { buildAnalyserForm } from './DEXAnalyserView.js';

function pickerText(d) {
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}

export default {
  async open(ctx, opts = {}) {
    const now = new Date();
    const start = el('input', { type: 'datetime-local', step: '1', id: 'UniDateTimePeriodStart' });
    const end = el('input', { type: 'datetime-local', step: '1', id: 'UniDateTimePeriodEnd' });
    start.value = opts.periodStart || pickerText(new Date(now.getTime() - 24 * 3600 * 1000));
    end.value = opts.periodEnd || pickerText(now);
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
