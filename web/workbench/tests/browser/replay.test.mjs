// Session replay with autoreplay and CSV export, then the event-range and computer analysers.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBrowser, backgroundOf } from '../../../common/testing/browser/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const artifacts = process.env.LMR_ARTIFACTS;
// The replay unpacks the icon archives of the program folder when it opens.
fs.copyFileSync(path.resolve(here, '../../../../install/IconArchiveLumarel.zip'),
  path.join(process.env.LMR_WORK, 'IconArchiveLumarel.zip'));

const { context, page, consoleWatch } = await openBrowser({ width: 1500, height: 1000, acceptDownloads: true });

async function menu(id) {
  await page.click('.menubar .menu .title');
  await page.click(`.menubar [data-id=${id}]`);
}
async function message() {
  await page.locator('#msgbox[open]').waitFor();
  const text = await page.locator('#msgText').textContent();
  await page.click('#msgOK');
  return text;
}
async function cells(selector) {
  return page.locator(`${selector} tr`).evaluateAll((rows) => rows.slice(1).map((r) => r.cells[0].textContent));
}
async function stat(table, name) {
  return page.locator(`${table} tr`).evaluateAll((rows, n) => {
    const r = rows.find((x) => x.cells[0].textContent === n);
    return r ? r.cells[1].textContent : null;
  }, name);
}



let failed = false;
try {
  await page.goto(process.env.LMR_URL);
  await page.fill('#editUsername', 'admin');
  await page.fill('#editPassword', 'tervanpik');
  await page.click('#btnLogon');
  await page.locator('#mainTabs').waitFor();
  await page.locator('#gridLmrAlerts .tabulator-row, #gridLmrAlerts .tabulator-placeholder').first().waitFor();
  consoleWatch.check('on logon');

  // ---- replay, opened from the user-session analyser
  await menu('StandaloneUserSessionAnalysis');
  await page.locator('dialog.lmr-dialog[open] #inputQueryText').fill('SESS-REPLAY-1');
  await page.locator('dialog.lmr-dialog[open] button[data-answer=ok]').click();
  await page.locator('#LmrUserSessionAnalyserForm[open]').waitFor();
  await page.click('#LmrUserSessionAnalyserForm #btnReplayUserSession');
  const replay = page.locator('#LmrUserSessionReplayForm');
  await replay.waitFor();
  await page.locator('#LmrUserSessionReplayForm-caption', { hasText: 'Lmr User Session Replay for User Session ID:' }).waitFor();
  await page.selectOption('#cmbUserSessionID', 'SESS-REPLAY-1');
  await page.waitForFunction(() => document.getElementById('edRecordCount').value === '1 / 3');
  assert.equal(await page.locator('#edScreenHeader1').inputValue(), 'Event Time: 2024-02-15T11:00:00.000Z Tile: Report.docx - Word');
  assert.equal(await page.locator('#canvasDesktopDisplay').getAttribute('data-rect'), '160,90,480,270');
  assert.equal(await page.locator('#canvasDesktopDisplay').getAttribute('data-icon'), 'yes');
  const rows = page.locator('#gridUserSessionEvents .tabulator-row');
  assert.equal(await rows.count(), 3);
  assert.equal(await backgroundOf(rows.nth(2), 'rgb(139, 0, 0)'), 'rgb(139, 0, 0)');

  await page.fill('#edReplayInterval', '1');
  await page.click('#btnAutoreplay');
  // The caption changes once the server has started the replay.
  await page.waitForFunction(() => document.getElementById('btnAutoreplay').textContent === 'Stop Autoreplay');
  // The second event is shown for one interval: wait for its header rather than read it after the count.
  await page.waitForFunction(() => document.getElementById('edScreenHeader2').value === 'URL: https://intranet.example/wiki');
  await page.waitForFunction(() => document.getElementById('edRecordCount').value === '3 / 3');
  await page.waitForFunction(() => document.getElementById('btnAutoreplay').textContent === 'Start Autoreplay');
  await page.waitForFunction(() => document.getElementById('canvasDesktopDisplay').dataset.rect === '0,0,320,180');
  // The icon image decodes after the rectangle is drawn: wait for the finished drawing.
  await page.waitForFunction(() => Array.from(document.getElementById('canvasDesktopDisplay').getContext('2d')
    .getImageData(250, 160, 1, 1).data).join(',') === '139,0,0,255');
  assert.equal(await stat('#sgridPropsNVPLeft', 'Event DXR'), '12.50');
  assert.equal(await stat('#sgridPropsNVPRight', 'Window Right'), '960');
  assert.match(await rows.first().locator('[tabulator-field=lfue_event_time]').textContent(), /^15-Feb-24 10:00$/);
  assert.equal(await rows.first().locator('[tabulator-field=lfue_dxr]').evaluate((e) => getComputedStyle(e).textAlign), 'right');
  consoleWatch.check('in the replay');
  await page.screenshot({ path: path.join(artifacts, 'workbench-session-replay.png') });

  await rows.first().click({ button: 'right' });
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.locator('.tabulator-menu-item', { hasText: 'Export User Session Events to CSV' }).click(),
  ]);
  assert.equal(download.suggestedFilename(), 'Exported_Lmr_User_Session_SESS-REPLAY-1.csv');
  const csvPath = path.join(artifacts, 'Exported_Lmr_User_Session_SESS-REPLAY-1.csv');
  await download.saveAs(csvPath);
  const lines = fs.readFileSync(csvPath, 'utf8').split('\r\n');
  assert.equal(lines.pop(), '');
  assert.equal(lines.length, 4);
  assert.match(lines[0], /^"lfue_epoch_timestamp","lfue_time_zone_bias","lfue_event_time",/);
  assert.match(lines[1], /^1707991200000,1,"2024-02-15 10:00:00",/);
  await page.click('#LmrUserSessionReplayForm-OK');
  await replay.waitFor({ state: 'detached' });
  await page.click('#LmrUserSessionAnalyserForm #btnOK');
  await page.locator('#LmrUserSessionAnalyserForm').waitFor({ state: 'detached' });

  // ---- event-range analyser, opened from an alert's date range
  await page.locator('#gridLmrAlerts .tabulator-row', { hasText: 'Replay Alert' }).first().click({ button: 'right' });
  await page.locator('.tabulator-menu .tabulator-menu-item', { hasText: 'Analyse Alert Date Range' }).click();
  await page.locator('#LmrDEXEventRangeAnalyserForm').waitFor();
  // The form's first analysis sets both dates when it returns: edit them after it.
  await page.locator('#mask').waitFor({ state: 'hidden' });
  await page.fill('#UniDateTimePeriodStart', '2024-02-15T12:00:01');
  await page.fill('#UniDateTimePeriodEnd', '2024-02-15T12:00');
  await page.click('#btnAnalyseEvents');
  assert.equal(await message(), 'Error: Start Date later than End Date');
  // A range without events: every table says so.
  await page.fill('#UniDateTimePeriodStart', '2024-02-15T12:30');
  await page.fill('#UniDateTimePeriodEnd', '2024-02-15T12:40');
  await page.click('#btnAnalyseEvents');
  await page.waitForFunction(() => document.querySelector('#sgridUserSessionsDXRTable td.lmr-no-rows')?.textContent === 'No rows');
  await page.screenshot({ path: path.join(artifacts, 'workbench-event-range-analyser-empty.png') });
  await page.fill('#UniDateTimePeriodEnd', '2024-02-15T12:00');
  await page.fill('#UniDateTimePeriodStart', '2024-02-15T09:00');
  await page.click('#btnAnalyseEvents');
  await page.waitForFunction(() => document.querySelector('#sgridRangeKeyStatsLeft tr:nth-child(2) td:nth-child(2)')?.textContent === '4');
  assert.equal(await stat('#sgridRangeKeyStatsLeft', 'Range Duration'), '0 days 3 hours 0 mins 0 secs');
  assert.equal(await stat('#sgridRangeKeyStatsLeft', 'Event Range Max DXR'), '12.5');
  assert.deepEqual(await cells('#sgridUserSessionsDXRTable'), ['SESS-2', 'SESS-REPLAY-1']);
  // The session analyser for the selected session, and from there the replay of that session.
  await page.locator('#sgridUserSessionsDXRTable tr', { hasText: 'SESS-REPLAY-1' }).click();
  await page.click('#btnAnalyseUserSession');
  await page.locator('#LmrUserSessionAnalyserForm').waitFor();
  assert.equal(await page.locator('#LmrUserSessionAnalyserForm #edUserSessionID').inputValue(), 'SESS-REPLAY-1');
  await page.click('#LmrUserSessionAnalyserForm #btnReplayUserSession');
  await page.locator('#LmrUserSessionReplayForm-caption',
    { hasText: 'Lmr User Session Replay for User Session ID: SESS-REPLAY-1' }).waitFor();
  await page.waitForFunction(() => document.getElementById('edRecordCount').value === '1 / 3');
  assert.equal(await page.locator('#cmbUserSessionID').inputValue(), 'SESS-REPLAY-1');
  await page.click('#LmrUserSessionReplayForm-Cancel');
  await page.click('#LmrUserSessionAnalyserForm #btnOK');
  await page.locator('#LmrUserSessionAnalyserForm').waitFor({ state: 'detached' });
  await page.click('#btnAnalyseComputer');
  assert.equal(await message(), 'Select "Computers UXR Table" tab and then select a Computer to analyse');
  await page.click('#tab-tabComputersDXRTable');
  assert.deepEqual(await cells('#sgridComputersDXRTable'), ['CORP\\XPC-02', 'CORP\\PC-01']);
  await page.screenshot({ path: path.join(artifacts, 'workbench-event-range-analyser.png') });
  consoleWatch.check('in the event-range analyser');
  await page.locator('#sgridComputersDXRTable tr', { hasText: 'XPC-02' }).click();
  await page.click('#btnAnalyseComputer');
  await page.locator('#LmrDEXComputerAnalyserForm-caption', { hasText: 'Lmr : Computer: XPC-02' }).waitFor();
  assert.equal(await page.locator('#edComputerNameMatch').inputValue(), 'XPC-02');
  await page.click('#LmrDEXComputerAnalyserForm-OK');
  await page.click('#LmrDEXEventRangeAnalyserForm-OK');

  // ---- computer analyser from the menu
  await menu('StandaloneComputerAnalysis');
  await page.locator('#lmrPrompt').waitFor();
  assert.equal(await page.locator('#lmrPrompt p').textContent(), 'Please enter Computer Name Match: ');
  await page.fill('#lmrPromptInput', 'NO-SUCH-PC');
  await page.click('#lmrPromptOK');
  assert.equal(await message(), 'Cannot find Computer Name: NO-SUCH-PC');
  await menu('StandaloneComputerAnalysis');
  await page.fill('#lmrPromptInput', 'PC-0');
  await page.click('#lmrPromptOK');
  await page.locator('#LmrDEXComputerAnalyserForm-caption', { hasText: 'Lmr : Computer: PC-0' }).waitFor();
  await page.click('#tab-tabComputersDXRTable');
  assert.deepEqual(await cells('#sgridComputersDXRTable'), ['CORP\\XPC-02', 'CORP\\PC-01']);
  assert.equal(await stat('#sgridRangeKeyStatsLeft', 'Computer Events Min DXR'), '2.0');
  await page.screenshot({ path: path.join(artifacts, 'workbench-computer-analyser.png') });
  consoleWatch.check('in the computer analyser');
  await page.click('#LmrDEXComputerAnalyserForm-OK');
  console.log('browser test passed');
} catch (e) {
  failed = true;
  console.error(e);
  await page.screenshot({ path: path.join(artifacts, 'workbench-replay-failure.png') }).catch(() => {});
} finally {
  await context.close();
}
process.exit(failed ? 1 : 0);
