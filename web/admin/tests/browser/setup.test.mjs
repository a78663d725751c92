// Set-up page: the address saved and checked, the WAN installation kit downloaded as a zip with the
// kit's files, and the configuration validation report opened from the File menu.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { openBrowser } from '../../../common/testing/browser/browser.mjs';

const url = process.env.LMR_URL;
const work = process.env.LMR_WORK;
const shot = (page, name) => page.screenshot({ path: path.join(process.env.LMR_ARTIFACTS, `admin-setup-${name}.png`) });

// The distribution folders the installation records in the machine registry (the server reads the
// registry file when a session opens the set-up page).
const lan = path.join(work, 'dist', 'lan');
const wan = path.join(work, 'dist', 'wan');
fs.mkdirSync(lan, { recursive: true });
fs.mkdirSync(wan, { recursive: true });
fs.mkdirSync(path.join(work, 'appdata', 'Lumarel'), { recursive: true });
fs.writeFileSync(path.join(work, 'appdata', 'Lumarel', 'Registry.ini'),
  `[Software\\Lumarel]\nLmrAgentLANDistFolder=${lan}\nLmrAgentWANDistFolder=${wan}\n`);
for (const f of ['AgentInstall.sh', 'AgentUnInstall.sh', 'HOW TO - Install Lmr Agent Software.txt', 'LmrAgentSetup.deb'])
  fs.writeFileSync(path.join(wan, f), `content of ${f}\n`);
fs.writeFileSync(path.join(work, 'RemoteInstallTemplate.sh'), '#!/bin/sh\nLMR_SERVER=LMRSERVERHOSTNAME\n');

const { context, page, consoleWatch } = await openBrowser({ width: 1280, height: 900, acceptDownloads: true });

async function closeMessage() {
  await page.click('#msgOK');
  await page.locator('#msgbox[open]').waitFor({ state: 'detached' }).catch(() => {});
}
async function message() {
  await page.locator('#msgbox[open]').waitFor();
  const text = await page.locator('#msgText').textContent();
  await closeMessage();
  return text;
}

// Entries of a zip file: names in the order of the central directory.
function zipEntries(buf) {
  let eocd = buf.length - 22;
  while (eocd >= 0 && buf.readUInt32LE(eocd) !== 0x06054b50) eocd--;
  assert.ok(eocd >= 0, 'no end of central directory');
  const count = buf.readUInt16LE(eocd + 10);
  let at = buf.readUInt32LE(eocd + 16);
  const names = [];
  for (let i = 0; i < count; i++) {
    assert.equal(buf.readUInt32LE(at), 0x02014b50);
    assert.equal(buf.readUInt16LE(at + 10), 8, 'deflate');
    const n = buf.readUInt16LE(at + 28), x = buf.readUInt16LE(at + 30), c = buf.readUInt16LE(at + 32);
    names.push(buf.toString('utf8', at + 46, at + 46 + n));
    at += 46 + n + x + c;
  }
  return names;
}

let failed = false;
try {
  await page.goto(url);
  await page.locator('#editUsername').waitFor();
  await page.fill('#editUsername', 'super');
  await page.fill('#editPassword', 'bramwelty');
  await page.click('#btnLogon');
  await page.locator('#treeNavTree').waitFor();
  if (await page.locator('#msgbox[open]').count()) await closeMessage();

  await page.click('#treeNavTree .node[data-id=tabLmrServerSetup]');
  await page.locator('#edLmrWebServiceServerName').waitFor();
  await page.waitForFunction(() => document.getElementById('edLmrAgentWANInstallationFolderPath').value !== '');
  assert.equal(await page.inputValue('#edLmrAgentWANInstallationFolderPath'), wan);
  assert.equal(await page.inputValue('#edLmrAgentLANInstallationFolderPath'), lan);

  // A host that is not a name or address is refused; a good one is saved and written into the script.
  await page.fill('#edLmrWebServiceServerName', 'srv1 & x');
  await page.click('#btnUpdateWebServiceURL');
  assert.equal(await message(), 'Invalid Lmr Server or IP Address: srv1 & x');
  await page.fill('#edLmrWebServiceServerName', 'srv1');
  await page.fill('#edWebServicePortNo', '86');
  await page.click('#btnUpdateWebServiceURL');
  await page.waitForFunction(() => document.getElementById('edLmrAgentLANShareName').value === '\\\\srv1\\Lmr-Agent-LAN-Dist');
  assert.equal(fs.readFileSync(path.join(lan, 'RemoteInstall.sh'), 'utf8'), '#!/bin/sh\nLMR_SERVER=srv1\n');
  assert.match(fs.readFileSync(path.join(wan, 'EndpointConfig.json'), 'utf8'), /"LmrWebServiceURL":"http:\\\/\\\/srv1:86"/);
  await shot(page, 'page');
  consoleWatch.check('on logon and the set-up page');

  // The WAN installation kit.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#btnDownloadLmrAgentWANInstallationKit')]);
  assert.equal(download.suggestedFilename(), 'LmrWanAgentInstallationKit.zip');
  const kit = fs.readFileSync(await download.path());
  assert.deepEqual(zipEntries(kit), ['AgentInstall.sh', 'AgentUnInstall.sh', 'EndpointConfig.json',
    'HOW TO - Install Lmr Agent Software.txt', 'LmrAgentSetup.deb']);
  // Without its package the kit is refused with the file's name.
  fs.rmSync(path.join(wan, 'LmrAgentSetup.deb'));
  await page.click('#btnDownloadLmrAgentWANInstallationKit');
  assert.equal(await message(),
    `The Lmr Agent WAN Installation Kit cannot be created, this file is missing: ${path.join(wan, 'LmrAgentSetup.deb')}`);

  // The validation report from the File menu.
  await page.click('.menubar .menu .title');
  await page.click('.menubar [data-id=ValidateLmrServerConfiguration]');
  const viewer = page.locator('#LmrRTFViewerForm[open]');
  await viewer.waitFor();
  assert.equal(await viewer.locator('legend').textContent(), 'Lmr Server Configuration Validation Report');
  const report = await viewer.locator('#memoTextViewer').inputValue();
  assert.ok(report.startsWith(`Lmr Server - Configuration Validation Report\n${'='.repeat(44)}\n`) ||
    report.startsWith(`Lmr Server - Configuration Validation Report\r\n${'='.repeat(44)}\r\n`), report);
  assert.match(report, new RegExp(`LmrAgentWANDistFolder registry value: ${wan.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`));
  assert.match(report, /End of Report$/);
  await shot(page, 'validation-report');
  consoleWatch.clear();  // the refused kit download above is reported by the browser too
  await viewer.locator('#btnOK').click();

  // The raw event viewer page.
  await page.click('#treeNavTree .node[data-id=tabRawDEXEventDataViewer]');
  await page.locator('#UniDBGridDEXEventView[data-ready="1"]').waitFor();
  const titles = await page.locator('#UniDBGridDEXEventView .tabulator-col').evaluateAll((cols) => cols
    .filter((c) => getComputedStyle(c).display !== 'none').map((c) => c.querySelector('.tabulator-col-title').textContent));
  assert.equal(titles[0], 'Event Time');
  assert.ok(titles.includes('Exe Patch') && !titles.includes('lfue_id'), titles.join(','));
  await page.click('#btnRefreshLmrOverviewDashboard');
  await page.locator('#UniDBGridDEXEventView .tabulator-placeholder', { hasText: 'No rows' }).waitFor();  // no events logged
  await shot(page, 'raw-events');
  consoleWatch.check('on the raw event viewer');
} catch (e) {
  failed = true;
  console.error(e);
  await shot(page, 'failure').catch(() => {});
} finally {
  await context.close();
}
if (failed) process.exit(1);
console.log('1 passed, 0 failed');
