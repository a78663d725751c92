// "Lmr Desktop Computer DEX Analyser": every "ActiveTime" event of the computers whose name contains
// a match text. open(ctx) asks for the match (menu "Standalone Computer Analysis");
// open(ctx, { title, computerName }) (or the same in ctx.args) opens it directly; the title defaults to
// "Computer: " + name.
import { el, prompt } from './DEXFormDialog.js';
import { buildAnalyserForm } from './DEXAnalyserView.js';

export default {
  async open(ctx, opts) {
    opts = opts ?? ctx.args;
    if (!opts) {
      const text = await prompt('Please enter Computer Name Match: ');
      const r = text === null ? { exists: false, message: 'Cannot find Computer Name: ' }
        : await ctx.api.post('/api/form/ComputerAnalyser/CheckComputerName', { text });
      if (!r.exists) { await ctx.showMessage(r.message); return; }
      opts = { title: r.title, computerName: text };
    }
    const title = opts.title ?? `Computer: ${opts.computerName ?? ''}`;
    const match = el('input', { id: 'edComputerNameMatch' });
    match.value = opts.computerName ?? '';
    let view;
    const analyse = async () => {
      const r = await ctx.wait(ctx.api.post('/api/form/ComputerAnalyser/Analyse',
        { title, computerName: match.value }));
      if (r.message) { await ctx.showMessage(r.message); return; }
      view.show(r);
    };
    const selection = el('div', { class: 'lmr-row' },
      el('label', { for: 'edComputerNameMatch' }, 'Computer Name Match'), match,
      el('button', { id: 'btnAnalyseEventsForComputer', onclick: analyse }, 'Analyse Events for Computer'));
    view = buildAnalyserForm(ctx, { id: 'LmrDEXComputerAnalyserForm', caption: 'Lmr Desktop Computer DEX Analyser',
      selection, withComputerButton: false });
    await analyse();
  },
};
