// Alerts and reports lists, the report viewer, friendly names and the user-session analyser in headless Chromium.
import assert from 'node:assert/strict';
import path from 'node:path';
import { openBrowser, backgroundOf } from '../../../common/testing/browser/browser.mjs';

const shot = (page, name) => page.screenshot({ path: path.join(process.env.LMR_ARTIFACTS, `workbench-${name}.png`) });
const { context, page, consoleWatch } = await openBrowser({ width: 1400, height: 900 });
const origin = new URL(process.env.LMR_URL).origin;
await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
const consoleLines = [];
page.on('console', (m) => consoleLines.push(m.text()));

async function answer(button) {
  await page.locator(`dialog.lmr-dialog[open] button[data-answer=${button}]`).click();
}
async function messageText() {
  await page.locator('#msgbox[open]').waitFor();
  const text = await page.locator('#msgText').textContent();
  await page.click('#msgOK');
  return text;
}
async function rowMenu(grid, rowText, item) {
  await page.locator(`#${grid} .tabulator-row`, { hasText: rowText }).first().click({ button: 'right' });
  await page.locator('.tabulator-menu .tabulator-menu-item', { hasText: item }).click();
}
const rowCount = (grid) => page.locator(`#${grid} .tabulator-row`).count();



let failed = false;
try {
  await page.goto(process.env.LMR_URL);
  await page.fill('#editUsername', 'admin');
  await page.fill('#editPassword', 'tervanpik');
  await page.click('#btnLogon');
  await page.locator('#mainTabs').waitFor();

  // The overview page embeds the alerts and reports lists.
  await page.locator('#gridLmrAlerts .tabulator-row').first().waitFor();
  const names = await page.locator('#gridLmrAlerts .tabulator-row [tabulator-field=uxalog_alert_name]').allTextContents();
  assert.deepEqual(names, ['Wait Alert', 'Net Alert', 'CPU Alert']);
  const colour = (row, field, expected) => backgroundOf(page.locator('#gridLmrAlerts .tabulator-row').nth(row)
    .locator(`[tabulator-field=${field}]`), expected);
  assert.equal(await colour(0, 'uxalog_triage_score', 'rgb(139, 0, 0)'), 'rgb(139, 0, 0)');
  assert.equal(await colour(1, 'uxalog_severity_level_text', 'rgb(255, 140, 0)'), 'rgb(255, 140, 0)');
  assert.equal(await colour(2, 'uxalog_severity_level_text', 'rgb(0, 100, 0)'), 'rgb(0, 100, 0)');
  // Alert text is shown as text.
  assert.equal(await page.locator('#gridLmrAlerts [tabulator-field=uxalog_alert_text]', { hasText: 'CPU' }).textContent(), 'CPU <b>busy</b>');
  // One date-time form in the grids, numbers on the right.
  const firstAlert = page.locator('#gridLmrAlerts .tabulator-row').first();
  assert.match(await firstAlert.locator('[tabulator-field=uxalog_alert_timestamp]').textContent(), /^\d\d-[A-Z][a-z]{2}-\d\d \d\d:\d\d$/);
  assert.equal(await firstAlert.locator('[tabulator-field=uxalog_id]').evaluate((e) => getComputedStyle(e).textAlign), 'right');
  assert.match(await page.locator('#gridLmrReports .tabulator-row').first().locator('[tabulator-field=dxrlog_report_timestamp]').textContent(),
    /^\d\d-[A-Z][a-z]{2}-\d\d \d\d:\d\d$/);
  consoleWatch.check('on logon and the overview page');
  await shot(page, 'alerts-reports');

  // Analyse the alert's date range.
  await rowMenu('gridLmrAlerts', 'Wait Alert', 'Analyse Alert Date Range');
  await page.getByText('Alert: Wait Alert Date Range').first().waitFor();
  await shot(page, 'alert-date-range');
  if (await page.locator('#msgbox[open]').count()) {
    assert.match(await messageText(), /^Alert: Wait Alert Date Range\n2026-12-01 07:30:00 to 2026-12-01 08:00:00$/);
  } else {
    await page.keyboard.press('Escape');
  }

  await rowMenu('gridLmrAlerts', 'Net Alert', 'Copy Alert ID To Clipboard');
  await page.waitForFunction(async () => (await navigator.clipboard.readText()) === 'Net Alert-2026-12-01 09:00:00');

  await rowMenu('gridLmrAlerts', 'CPU Alert', 'Delete Alert Entry');
  assert.equal(await page.locator('dialog.lmr-dialog[open] .content').textContent(), 'Really Delete Alert Entry? ');
  await answer('yes');
  await page.waitForFunction(() => document.querySelectorAll('#gridLmrAlerts .tabulator-row').length === 2);

  // View the report whose cells hold scripts: nothing runs.
  await page.locator('#gridLmrReports .tabulator-row').first().waitFor();
  assert.equal(await rowCount('gridLmrReports'), 2);
  await rowMenu('gridLmrReports', 'Scripted Report', 'View Report');
  await page.locator('#LmrReportViewerForm[open]').waitFor();
  assert.equal(await page.locator('#LmrReportViewerForm .title').textContent(), 'Lmr Report Viewer: Scripted Report');
  assert.equal(await page.locator('#htmlmemoReportViewer').getAttribute('sandbox'), '');
  await page.frameLocator('#htmlmemoReportViewer').locator('#cell').getByText('Cell text').waitFor();
  await shot(page, 'report-viewer');
  // The hostile report's blocked scripts and its broken image are the console's only complaints here.
  consoleWatch.clear();
  assert.equal(await page.title(), 'Lumarel - DEX Workbench');
  assert.ok(!consoleLines.some((l) => l.includes('REPORT-SCRIPT-RAN')), consoleLines.join('\n'));
  await page.click('#LmrReportViewerForm button[value=ok]');
  await page.locator('#LmrReportViewerForm').waitFor({ state: 'detached' });

  await rowMenu('gridLmrReports', 'Old Report', 'Delete Report');
  assert.equal(await page.locator('dialog.lmr-dialog[open] .content').textContent(), 'Really Delete Report? ');
  await answer('yes');
  await page.waitForFunction(() => document.querySelectorAll('#gridLmrReports .tabulator-row').length === 1);

  // Assign a friendly name, apply it and see it in the hardware history.
  await page.click('#tab-tabComputerConfigsHistoryvsDXR');
  await page.click('#tab-tabAssignHWSWConfigFriendlyNames');
  const nameCell = page.locator('#gridAssignHWSWConfigFriendlyNames .tabulator-row', { hasText: 'HWHASH01' })
    .locator('[tabulator-field=confxlog_config_friendly_name]');
  await nameCell.click();
  await nameCell.locator('input').fill('Dell Latitude 7440');
  const saved = page.waitForResponse((r) => r.url().endsWith('/SetFriendlyName') && r.status() === 200);
  await nameCell.locator('input').press('Enter');
  await saved;
  const applied = page.waitForResponse((r) => r.url().endsWith('/ApplyFriendlyNameChanges') && r.status() === 200);
  await page.click('#btnApplyFriendlyNameChanges');
  await applied;
  await shot(page, 'friendly-names');
  consoleWatch.check('on the friendly names page');
  await page.click('#tab-tabHWConfigsHistoryvsDXR');
  await page.click('#btnRefresh-gridHWConfigsHistoryvsDXR');
  await page.locator('#gridHWConfigsHistoryvsDXR [tabulator-field=sument_entity_friendly_name]', { hasText: 'Dell Latitude 7440' }).waitFor();
  // The grid may draw its rows again after the refresh: the colour is read from the rows shown.
  await page.waitForFunction(() => {
    const cell = document.querySelector('#gridHWConfigsHistoryvsDXR .tabulator-row [tabulator-field=sument_dxr]');
    return cell && getComputedStyle(cell).backgroundColor === 'rgb(139, 0, 0)';
  });
  await shot(page, 'hw-configs-history');
  consoleWatch.check('on the hardware history page');

  // The user-session analyser from the File menu.
  await page.click('.menubar .menu .title');
  await page.click('.menubar [data-id=StandaloneUserSessionAnalysis]');
  await page.locator('dialog.lmr-dialog[open] #inputQueryText').fill('srv01|ws01#2#1700000000');
  await answer('ok');
  await page.locator('#LmrUserSessionAnalyserForm[open]').waitFor();
  assert.equal(await page.locator('#analyserCaption').textContent(),
    'Lmr User Session Analysis for User Session ID: ws01#2#1700000000');
  const cells = await page.locator('#sgridUSEBreakdownExesUrlsAndBottlenecks tbody tr').first().locator('td').allTextContents();
  assert.deepEqual(cells, ['winword.exe', '16.0', '', '1', '1', '1', '1', '1', '', '', '']);
  assert.equal(await page.locator('#sgridUSEBreakdownSummaryLeft tbody tr').nth(3).locator('td').nth(1).textContent(), '2');
  await shot(page, 'user-session-analyser');
  await page.locator('#LmrUserSessionAnalyserForm [role=tab]', { hasText: 'User Session DXR Plot' }).click();
  await page.locator('#gridUserSessionDXRPlot .tabulator-row').first().waitFor();
  // Drawn as the plot page draws: threshold lines over the bars, each trend point labelled.
  const plot = await page.evaluate(() => {
    const c = window.Chart.getChart('chartUserSessionDXRPlot');
    const a = c.options.plugins.annotation.annotations;
    return { lines: [a.lo?.yMin, a.hi?.yMin], labels: Object.keys(a).filter((k) => a[k].type === 'label').map((k) => a[k].content) };
  });
  assert.deepEqual(plot, { lines: [5, 10], labels: ['2.00', '6.00'] });
  assert.match(await page.locator('#gridUserSessionDXRPlot .tabulator-row').first().locator('[tabulator-field=sument_time_period_end]').textContent(),
    /^01-Dec-26 10:00$/);
  consoleWatch.check('in the user-session analyser');
  await shot(page, 'user-session-dxr-plot');
  await page.locator('#LmrUserSessionAnalyserForm [role=tab]', { hasText: 'Desktop Computer Configuration' }).click();
  assert.equal(await page.locator('#lblComputerName').textContent(), 'Computer Name: WS01');
  await page.click('#LmrUserSessionAnalyserForm #btnOK');
  await page.locator('#LmrUserSessionAnalyserForm').waitFor({ state: 'detached' });

  await page.click('.menubar .menu .title');
  await page.click('.menubar [data-id=StandaloneUserSessionAnalysis]');
  await page.locator('dialog.lmr-dialog[open] #inputQueryText').fill('nosuch');
  await answer('ok');
  assert.equal(await messageText(), 'Cannot find User Session ID: nosuch');
  consoleWatch.check('after the analysers');
  console.log('browser test passed');
} catch (e) {
  failed = true;
  console.error(e);
  await shot(page, 'grids-failure').catch(() => {});
} finally {
  await context.close();
}
process.exit(failed ? 1 : 0);
