// The set-up page (super only): web-service address and SSL files, agent distribution, logon and
// database passwords, suspended logons. The server checks and writes everything; this page sends the
// fields and shows the answers.
import { el } from '../dialogs/LmrDialog.js';
import { openTextViewer } from '../dialogs/LmrRTFViewerForm.js';
import { askQuestion } from './ServiceFlags.js';
import { viewServerConfigurationValidationReport } from './ConfigValidationReport.js';

const STYLE = `
#setupPage { display: grid; grid-template-columns: repeat(auto-fit, minmax(430px, 1fr)); gap: 10px; padding: 10px; }
#setupPage fieldset { border: 1px solid #bbb; padding: 6px 10px 10px; background: #fff; }
#setupPage legend { font-weight: bold; }
#setupPage .row { display: grid; grid-template-columns: 230px 1fr; gap: 6px; align-items: center; margin: 4px 0; }
#setupPage .buttons { display: flex; flex-wrap: wrap; gap: 6px; margin-top: 8px; }
#setupPage input[readonly] { background: #f0f0f0; }
#setupPage fieldset > label, #setupPage fieldset > input { display: block; margin: 4px 0; }
#setupPage fieldset > input { width: 60%; }
#setupStatus { grid-column: 1 / -1; border-top: 1px solid #bbb; padding: 3px 6px; min-height: 1.4em; }
`;

function readFileBase64(file) {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result).replace(/^data:[^,]*,/, ''));
    r.onerror = () => reject(new Error('Upload Error'));
    r.readAsDataURL(file);
  });
}

export default {
  async init(ctx) {
    const { api, showMessage, wait } = ctx;
    if (!document.getElementById('setupPageCss')) document.head.append(el('style', { id: 'setupPageCss' }, STYLE));
    const field = (id, props = {}) => el('input', { id, type: 'text', ...props });
    const row = (label, input) => el('div', { class: 'row' }, el('label', { for: input.id }, label), input);
    const button = (id, text, onclick) => el('button', { type: 'button', id, onclick }, text);

    const protocol = el('select', { id: 'cmbWebServiceProtocol' },
      el('option', { value: 'http://' }, 'http://'), el('option', { value: 'https://' }, 'https://'));
    const server = field('edLmrWebServiceServerName');
    const port = field('edWebServicePortNo');
    const cert = field('edSSLCertFileName', { readonly: true });
    const key = field('edSSLKeyFileName', { readonly: true });
    const share = field('edLmrAgentLANShareName', { readonly: true });
    const lan = field('edLmrAgentLANInstallationFolderPath', { readonly: true });
    const wan = field('edLmrAgentWANInstallationFolderPath', { readonly: true });
    const adminPw = field('edAdminPassword', { type: 'password' });
    const superPw = field('edSuperPassword', { type: 'password' });
    const dbPw = field('edDBRootPassword', { type: 'password' });
    const status = el('div', { id: 'setupStatus' });

    const fill = (m) => {
      protocol.value = m.protocol; server.value = m.server; port.value = m.port;
      cert.value = m.sslCertFile; key.value = m.sslKeyFile;
      share.value = m.lanShare; lan.value = m.lanFolder; wan.value = m.wanFolder;
    };
    this.refresh = async () => fill(await api.get('/api/setup/model'));

    const upload = (kind) => {
      const input = el('input', { type: 'file', accept: `.${kind}`, style: 'display:none' });
      input.addEventListener('change', async () => {
        const file = input.files[0];
        input.remove();
        if (!file) return;
        const data = await readFileBase64(file);
        const r = await wait(api.post('/api/setup/UploadSSLFile', { kind, name: file.name, data }), 'Uploading...');
        await showMessage(r.message);
        if (r.ok) (kind === 'cer' ? cert : key).value = r.fileName;
      });
      document.body.append(input);
      input.click();
    };

    const changePassword = async (user, input) => {
      const r0 = await api.post('/api/setup/ChangePassword', { user, password: '' });
      if (!input.value) { await showMessage(r0.message); return; }
      const who = user === 'admin' ? 'Administrator' : 'Supervisor';
      if ((await askQuestion(`Really change ${who} password?`, ['Yes', 'No', 'Cancel'])) !== 'Yes') return;
      const r = await wait(api.post('/api/setup/ChangePassword', { user, password: input.value }));
      input.value = '';
      await showMessage(r.message);
    };

    const downloadKit = async () => {
      const resp = await wait(fetch('/api/setup/DownloadWANKit', { credentials: 'same-origin' }));
      if (!resp.ok) {
        let msg = `HTTP ${resp.status}`;
        try { const b = await resp.json(); msg = b.error || b.message || msg; } catch { /* keep */ }
        await showMessage(msg);
        return;
      }
      const blob = await resp.blob();
      const a = el('a', { href: URL.createObjectURL(blob), download: 'LmrWanAgentInstallationKit.zip', id: 'lnkWANKit' });
      document.body.append(a);
      a.click();
      setTimeout(() => { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
    };

    const page = el('div', { id: 'setupPage' },
      el('fieldset', { id: 'grpLmrWebServiceURL' }, el('legend', {}, 'Lmr Server WebService URL'),
        row('URL Protocol:', protocol), row('Lmr Server or IP Address: ', server), row('Port No:', port),
        row('SSL Certificate File:', cert), row('SSL Key File:', key),
        el('div', { class: 'buttons' },
          button('btnUpdateWebServiceURL', 'Update Lmr WebService URL and SSL Settings', async () => {
            const r = await wait(api.post('/api/setup/UpdateWebServiceURL',
              { protocol: protocol.value, server: server.value.trim(), port: port.value.trim() }));
            if (r.lanShare) share.value = r.lanShare;
            if (r.message) await showMessage(r.message);
          }),
          button('btnUploadSSLCertificateFile', 'Upload SSL Certificate File (.cer)', () => upload('cer')),
          button('btnUploadSSLKeyFile', 'Upload SSL Key File (.key)', () => upload('key')),
          button('btnValidateLmrServerConfiguration', 'Validate Lmr Server Configuration',
            () => viewServerConfigurationValidationReport(ctx)),
          button('btnViewLmrServerConfigurationFile', 'View Lmr Server Configuration File', async () => {
            const r = await wait(api.get('/api/setup/ServerConfigurationFile'));
            await openTextViewer(r.title, r.text);
          }))),
      el('fieldset', { id: 'grpLmrAgentDistribution' }, el('legend', {}, 'Lmr Agent Distribution'),
        row('Lmr Agent LAN Installation Share Name:', share),
        row('Lmr Agent LAN Installation Folder Path:', lan),
        row('Lmr Agent WAN Installation Folder Path:', wan),
        el('div', { class: 'buttons' },
          button('btnDownloadLmrAgentWANInstallationKit', 'Download Lmr Agent WAN Installation Kit', downloadKit),
          button('btnViewLmrAgentInstallationGuide', 'View Lmr Agent Installation Guide', async () => {
            const r = await wait(api.get('/api/setup/InstallationGuide'));
            await openTextViewer(r.title, r.text);
          }))),
      el('fieldset', { id: 'grpAdminAppAuthentication' }, el('legend', {}, 'Admin App Authentication'),
        el('label', { for: 'edAdminPassword' }, "To change the Admin's password enter the new password and click the Update button:"),
        adminPw,
        el('label', { for: 'edSuperPassword' }, "To change the Super's password enter the new password and click the Update button:"),
        superPw,
        el('div', { class: 'buttons' },
          button('btnUpdateAdminPassword', 'Update Admin P/W', () => changePassword('admin', adminPw)),
          button('btnUpdateSuperPassword', 'Update Super P/W', () => changePassword('super', superPw)))),
      el('fieldset', { id: 'grpResumeSuspendedLogons' }, el('legend', {}, 'Resume Suspended Logons'),
        el('div', { class: 'buttons' },
          button('btnResumeAdminLogons', 'Resume Suspended Admin Logons', async () => {
            await showMessage((await wait(api.post('/api/setup/ResumeLogons', { user: 'admin' }))).message);
          }),
          button('btnResumeSuperLogons', 'Resume Suspended Super Logons', async () => {
            await showMessage((await wait(api.post('/api/setup/ResumeLogons', { user: 'super' }))).message);
          }))),
      el('fieldset', { id: 'grpLmrDatabaseAuthentication' }, el('legend', {}, 'Lmr Database Authentication'),
        el('label', { for: 'edDBRootPassword' }, 'Enter the PostgresSQL Database password and click the Save Password button:'),
        dbPw,
        el('div', { class: 'buttons' },
          button('btnSaveDBPassword', 'Save Password', async () => {
            const r = await wait(api.post('/api/setup/SaveDBPassword', { password: dbPw.value }));
            dbPw.value = '';
            if (r.message) await showMessage(r.message);
          }))),
      status);
    ctx.el.replaceChildren(page);
    try { await this.refresh(); } catch (e) { status.textContent = e.message; }
  },
};
