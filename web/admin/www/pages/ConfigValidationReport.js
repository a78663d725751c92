// File menu "Validate Lmr Server Configuration ": the report in the text viewer.
import { openTextViewer } from '../dialogs/LmrRTFViewerForm.js';

export async function viewServerConfigurationValidationReport({ api, wait }) {
  const r = await wait(api.get('/api/setup/ValidationReport'));
  await openTextViewer(r.title, r.text);
}

export default { open: viewServerConfigurationValidationReport };
