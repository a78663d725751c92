// The dashboard pages in headless Chromium: grids, charts, a refresh each, the bar click, the spreadsheet export.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { openBrowser, backgroundOf } from '../../../common/testing/browser/browser.mjs';

const shots = process.env.LMR_ARTIFACTS;
const { context, page, consoleWatch } = await openBrowser({ width: 1400, height: 1000, acceptDownloads: true });
const errors = [];
page.on('pageerror', (e) => errors.push(e.message));

const statValue = (grid, name) => page.locator(`#${grid} tr`, { hasText: name }).locator('td.value').textContent();
const gridRows = (id) => page.locator(`#${id} .tabulator-row`);

async function answerMessage(expected) {
  await page.locator('#msgbox[open]').waitFor();
  const text = await page.locator('#msgText').textContent();
  if (expected) assert.match(text, expected);
  await page.click('#msgOK');
  return text;
}



let failed = false;
try {
  await page.goto(process.env.LMR_URL);
  await page.fill('#editUsername', 'admin');
  await page.fill('#editPassword', 'tervanpik');
  await page.click('#btnLogon');
  await page.locator('#mainTabs').waitFor();

  // Overview: both key-statistics grids with their texts and colours.
  await page.locator('#sgridLmrKeyStats1 td.value').first().waitFor();
  assert.equal(await statValue('sgridLmrKeyStats1', 'No of Events in DB'), '2');
  assert.equal(await statValue('sgridLmrKeyStats1', 'Overall DXR'), '9.0');
  assert.equal(await statValue('sgridLmrKeyStats1', 'Overall total User Wait Time'), '1 days 1 hours 1 mins 1 secs');
  assert.equal(await statValue('sgridLmrKeyStats2', 'No of Alerts'), '2');
  const dxrCell = page.locator('#sgridLmrKeyStats1 tr', { hasText: 'Overall DXR' }).locator('td.value');
  assert.equal(await backgroundOf(dxrCell, 'rgb(255, 140, 0)'), 'rgb(255, 140, 0)');
  await page.locator('#gridLmrAlerts .tabulator-row').first().waitFor();
  consoleWatch.check('on logon and the overview page');
  // A purge answered No deletes nothing; Yes deletes the old alert.
  await page.evaluate(() => {
    const d = new Date(Date.now() - 30 * 86400000);
    const p = (n) => String(n).padStart(2, '0');
    const el = document.getElementById('dtpPurgeAlerts');
    el.value = `${d.getUTCFullYear()}-${p(d.getUTCMonth() + 1)}-${p(d.getUTCDate())}T${p(d.getUTCHours())}:${p(d.getUTCMinutes())}:00`;
  });
  await page.click('#btnPurgeAlerts');
  await page.locator('dialog.lmr-question[open]').waitFor();
  assert.match(await page.locator('dialog.lmr-question p').textContent(), /^Really purge alerts to \d\d\/\d\d\/\d{4} \d\d:\d\d:\d\d\?$/);
  await page.click('dialog.lmr-question button.no');
  await page.click('#btnRefreshDashboard');
  await page.waitForFunction(() => !document.querySelector('dialog.lmr-question'));
  assert.equal(await statValue('sgridLmrKeyStats2', 'No of Alerts'), '2');
  await page.click('#btnPurgeAlerts');
  await page.click('dialog.lmr-question button.yes');
  await page.waitForFunction(() => [...document.querySelectorAll('#sgridLmrKeyStats2 tr')]
    .some((r) => r.textContent.startsWith('No of Alerts') && r.querySelector('td.value').textContent === '1'));
  await page.screenshot({ path: path.join(shots, 'dashboards-overview.png'), fullPage: true });

  // Plots and trends: bars, trend, thresholds, the grid; Apply Changes redraws; a bar click asks.
  await page.click('#tab-tabDEXPlotsAndTrendsDashboard');
  await page.waitForFunction(() => document.getElementById('chartDXRPlotsAndTrends')?.dataset.bars === '4');
  assert.match(await page.locator('#chartDXRPlotsAndTrends').getAttribute('data-title'),
    /^Periodic Plot of DXR \(Digital Experience Rating\) filtered by: "All\|\*"\/"All"\. \nDXR trend is increasing over the plot period \(slope = +3\.30\), showing that the user experience is degrading\. {2}$/);
  assert.equal(await gridRows('gridDXRPlotsAndTrends').count(), 4);
  consoleWatch.check('on the plots page');
  await page.selectOption('#cmbPlotFrequencyPlotsAndTrends', 'hour');
  await page.click('#btnApplyChangesPlotsAndTrends');
  await page.waitForFunction(() => document.getElementById('chartDXRPlotsAndTrends').dataset.bars === '1');
  await page.selectOption('#cmbPlotFrequencyPlotsAndTrends', 'day');
  await page.click('#btnApplyChangesPlotsAndTrends');
  await page.waitForFunction(() => document.getElementById('chartDXRPlotsAndTrends').dataset.bars === '4');
  const bar = await page.evaluate(() => {
    const c = window.Chart.getChart('chartDXRPlotsAndTrends');
    const b = c.getDatasetMeta(0).data[2];
    return { x: b.x, y: (b.y + b.base) / 2 };
  });
  await page.locator('#chartDXRPlotsAndTrends').click({ position: bar });
  await answerMessage(/^PeriodStartDate: \d\d\/\d\d\/\d{4} \d\d:\d\d:\d\d PeriodEndDate: \d\d\/\d\d\/\d{4} \d\d:\d\d:\d\d$/);
  await page.locator('dialog.lmr-question[open]').waitFor();
  assert.match(await page.locator('dialog.lmr-question p').textContent(), /^Analyse DEX events for time period: .* to .*\?$/);
  await page.screenshot({ path: path.join(shots, 'dashboards-plots-and-trends.png'), fullPage: true });
  // Yes opens the event-range analyser on the bar's period.
  await page.click('dialog.lmr-question button.yes');
  await page.locator('#LmrDEXEventRangeAnalyserForm').waitFor();
  await page.screenshot({ path: path.join(shots, 'dashboards-bar-range-analyser.png'), fullPage: true });
  consoleWatch.check('in the event-range analyser');
  await page.click('#LmrDEXEventRangeAnalyserForm-OK');
  await page.locator('#LmrDEXEventRangeAnalyserForm').waitFor({ state: 'detached' });

  // Rolling user sessions: counts, pie and grid; Apply Changes refreshes.
  await page.click('#tab-tabRollingDEXSummaryDashboards');
  await page.waitForFunction(() => document.getElementById('edGREENCount')?.value === '2');
  assert.equal(await page.inputValue('#edAMBERCount'), '2');
  assert.equal(await page.inputValue('#edREDCount'), '1');
  assert.equal(await gridRows('gridEntityRollingStatus').count(), 5);
  assert.equal(await page.evaluate(() => window.Chart.getChart('chartDXRSummaryPie').data.datasets[0].data.join(',')), '1,2,2');
  await page.fill('#UniNumberEditRollingWindowLength', '1');
  await page.click('#btnApplyChangesRollingControls');
  await page.waitForFunction(() => document.getElementById('edGREENCount').value === '0');
  await page.fill('#UniNumberEditRollingWindowLength', '30');
  await page.click('#btnApplyChangesRollingControls');
  await page.waitForFunction(() => document.getElementById('edGREENCount').value === '2');
  // Every grid shows one date-time form, numbers on the right and whole column titles on hover.
  const firstSession = gridRows('gridEntityRollingStatus').first();
  assert.match(await firstSession.locator('[tabulator-field=sument_time_period_end]').textContent(), /^\d\d-[A-Z][a-z]{2}-\d\d \d\d:\d\d$/);
  assert.equal(await firstSession.locator('[tabulator-field=sument_uwt_conseq_cost]').evaluate((e) => getComputedStyle(e).textAlign), 'right');
  assert.equal(await firstSession.locator('[tabulator-field=sument_entity_name]').evaluate((e) => getComputedStyle(e).textAlign), 'left');
  await page.locator('#gridEntityRollingStatus .tabulator-col[tabulator-field=sument_uwt_conseq_cost] .tabulator-col-title').hover();
  await page.locator('.tabulator-tooltip', { hasText: 'Conseq Cost' }).waitFor();
  consoleWatch.check('on the rolling user-session page');
  await page.screenshot({ path: path.join(shots, 'dashboards-rolling-user-sessions.png'), fullPage: true });
  await page.locator('#gridEntityRollingStatus .tabulator-row', { hasText: 'WS01#alice#1' }).click({ button: 'right' });
  const menu = await page.locator('.tabulator-menu .tabulator-menu-item').allTextContents();
  assert.deepEqual(menu, ['Analyse Desktop Computer', 'Analyse User Session']);
  // The session analyser opens on the clicked session.
  await page.locator('.tabulator-menu .tabulator-menu-item', { hasText: 'Analyse User Session' }).click();
  await page.locator('#LmrUserSessionAnalyserForm[open]').waitFor();
  assert.equal(await page.locator('#edUserSessionID').inputValue(), 'WS01#alice#1');
  await page.locator('#sgridUSEBreakdownExesUrlsAndBottlenecks tbody tr', { hasText: 'chrome.exe' }).waitFor();
  await page.screenshot({ path: path.join(shots, 'dashboards-session-analyser.png'), fullPage: true });
  consoleWatch.check('in the user-session analyser');
  await page.click('#LmrUserSessionAnalyserForm #btnOK');
  await page.locator('#LmrUserSessionAnalyserForm').waitFor({ state: 'detached' });

  // Inventory: active hours first, the export is a workbook with the grid's rows.
  await page.click('#tab-tabActiveDesktopAndWebAppInventories');
  await gridRows('gridActiveDesktopAppInventoryTable').first().waitFor();
  assert.equal(await gridRows('gridActiveDesktopAppInventoryTable').first().locator('[tabulator-field=sument_entity_name]').textContent(), 'excel.exe');
  await page.locator('#gridActiveDesktopAppInventoryTable .tabulator-col[tabulator-field=sument_entity_name]').click();
  await page.waitForFunction(() => document.querySelector('#gridActiveDesktopAppInventoryTable .tabulator-row [tabulator-field=sument_entity_name]')?.textContent === 'chrome.exe');
  await gridRows('gridActiveDesktopAppInventoryTable').first().click({ button: 'right' });
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.locator('.tabulator-menu .tabulator-menu-item', { hasText: 'Export Active Inventory to Excel' }).click(),
  ]);
  assert.equal(download.suggestedFilename(), 'Lmr Active Inventory for ExeName.xlsx');
  await page.screenshot({ path: path.join(shots, 'dashboards-active-inventory.png'), fullPage: true });
  const file = path.join(process.env.LMR_WORK, 'inventory.xlsx');
  await download.saveAs(file);
  const entries = execFileSync('unzip', ['-Z1', file], { encoding: 'utf8' });
  assert.match(entries, /xl\/workbook\.xml/);
  const sheet = execFileSync('unzip', ['-p', file, 'xl/worksheets/sheet1.xml'], { encoding: 'utf8' });
  assert.equal((sheet.match(/<row /g) || []).length, 5);  // title, header and three applications
  const strings = execFileSync('unzip', ['-p', file, 'xl/sharedStrings.xml'], { encoding: 'utf8' });
  for (const s of ['Lmr Active Inventory for ExeName', 'Entity Name', 'Active Hours', 'chrome.exe', 'excel.exe', 'notepad.exe']) {
    assert.ok(strings.includes(`>${s}<`), s);
  }
  // An inventory with no rows says so.
  await page.selectOption('#cmbDesktopAppEntityType', 'URLRoot');
  await page.click('#btnRefreshActiveInventory');
  await page.locator('#gridActiveDesktopAppInventoryTable .tabulator-placeholder', { hasText: 'No rows' }).waitFor();
  assert.equal(await page.locator('#gridActiveDesktopAppInventoryTable .tabulator-placeholder').isVisible(), true);
  await page.screenshot({ path: path.join(shots, 'dashboards-active-inventory-empty.png'), fullPage: true });
  consoleWatch.check('on the inventory page');

  // Computers against DXR; Refresh keeps the rows.
  await page.click('#tab-tabRollingComputerVsDXR');
  await gridRows('gridRollingComputerDXRDashboard').first().waitFor();
  await page.click('#btnRefreshRollingComputers');
  assert.equal(await gridRows('gridRollingComputerDXRDashboard').count(), 3);
  // Names from endpoints are shown as text.
  assert.equal(await gridRows('gridRollingComputerDXRDashboard').nth(2).locator('[tabulator-field=sument_entity_name]').textContent(),
    '<img src=x onerror="document.title=1">');
  assert.equal(await page.locator('#gridRollingComputerDXRDashboard img').count(), 0);
  const red = gridRows('gridRollingComputerDXRDashboard').first().locator('[tabulator-field=sument_dxr]');
  assert.equal(await backgroundOf(red, 'rgb(139, 0, 0)'), 'rgb(139, 0, 0)');
  await page.screenshot({ path: path.join(shots, 'dashboards-rolling-computers.png'), fullPage: true });
  assert.deepEqual(errors, []);
  consoleWatch.check('on the computers page');
  console.log('browser test passed');
} catch (e) {
  failed = true;
  console.error(e);
  await page.screenshot({ path: path.join(shots, 'dashboards-failure.png') }).catch(() => {});
} finally {
  await context.close();
}
process.exit(failed ? 1 : 0);
