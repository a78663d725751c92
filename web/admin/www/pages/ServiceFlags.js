// Actions of the configuration tabs that steer the database service and the endpoints, for the tabs'
// buttons: the one-shot requests, the test e-mail and publishing. Each asks first where the form does.
//   await requestOneShot(ctx, 'RecalcAlerts', '2024-03-01');   // RecalcSummaries, ResendEmails, RecreateReports
//   await sendTestEmail(ctx, to, cc);
//   await publishToEndpoints(ctx);
import { el, createDialog, showModal } from '../dialogs/LmrDialog.js';

// A modal question; resolves with the caption of the button pressed ('Cancel' for Escape).
export function askQuestion(text, answers = ['Yes', 'No']) {
  const { dialog, content, buttons } = createDialog('dlgConfirm', 'Confirm');
  content.append(el('p', { id: 'confirmText', style: 'white-space:pre-wrap' }, text));
  for (const a of answers)
    buttons.append(el('button', { type: 'button', id: `btnConfirm${a}`, onclick: () => dialog.modalResult(a) }, a));
  return showModal(dialog);
}

async function confirmedPost(ctx, path, body) {
  const first = await ctx.api.post(path, { ...body, confirmed: false });
  if (first.confirm && (await askQuestion(first.confirm)) !== 'Yes') return null;
  const r = await ctx.wait(ctx.api.post(path, { ...body, confirmed: true }));
  if (r.message) await ctx.showMessage(r.message);
  return r;
}

export function requestOneShot(ctx, request, date) {
  return confirmedPost(ctx, '/api/setup/OneShotRequest', { request, date });
}

// Preset of the request's date picker ("YYYY-MM-DDThh:mm").
export async function oneShotPreset(ctx, request) {
  return (await ctx.api.post('/api/setup/OneShotPreset', { request })).date;
}

export async function sendTestEmail(ctx, to, cc) {
  const r = await ctx.wait(ctx.api.post('/api/setup/SendTestEmail', { to: to || '', cc: cc || '' }));
  if (r.message) await ctx.showMessage(r.message);
  return r;
}

export function publishToEndpoints(ctx) {
  return confirmedPost(ctx, '/api/setup/PublishChangesToEndpoints', {});
}

export function clearDataLogDatabase(ctx) {
  return confirmedPost(ctx, '/api/setup/ClearDataLogDatabase', {});
}
