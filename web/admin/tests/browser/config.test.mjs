// Configuration grids and report templates in headless Chromium: a server property edited through its
// grid is stored; a report template is copied, edited, tested and saved.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { openBrowser, textOf } from '../../../common/testing/browser/browser.mjs';

const sql = (db, text) => execFileSync('psql', ['-q', '-t', '-A', '-d', db, '-c', text], { encoding: 'utf8' }).trim();
const configSql = (text) => sql(process.env.LMR_CONFIG_DB, text);
const shot = (page, name) => page.screenshot({ path: path.join(process.env.LMR_ARTIFACTS, `admin-config-${name}.png`) });

const reports = path.join(process.env.LMR_WORK, 'appdata', 'Lumarel', 'LmrData', 'Reports');
fs.mkdirSync(reports, { recursive: true });
fs.writeFileSync(path.join(reports, 'Daily.REPORT_TEMPLATE'), '<h1>Daily</h1>');
configSql("INSERT INTO config_dex_report_writer_definitions (confreport_report_name, confreport_report_template_name) VALUES ('Daily', 'Daily.REPORT_TEMPLATE')");

const { context, page, consoleWatch } = await openBrowser({ width: 1400, height: 900 });
page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') console.log(`browser ${m.type()}: ${m.text()}`); });
page.on('pageerror', (e) => console.log(`page error: ${e.message}`));

async function message(expected) {
  await page.locator('#msgbox[open]').waitFor();
  assert.equal(await page.locator('#msgText').textContent(), expected);
  await page.click('#msgOK');
  await page.locator('#msgbox[open]').waitFor({ state: 'detached' }).catch(() => {});
}

function row(grid, text) {
  return page.locator(`#${grid} .tabulator-row`, { has: page.locator('.tabulator-cell', { hasText: text }) });
}

let failed = false;
try {
  await page.goto(process.env.LMR_URL);
  await page.locator('#editUsername').waitFor();
  await page.fill('#editUsername', 'admin');
  await page.fill('#editPassword', 'tervanpik');
  await page.click('#btnLogon');
  await page.locator('#mainTabs').waitFor();
  await page.click('#tab-tabLmrConfig');
  const tabs = await page.locator('#tabLmrConfig-tabs > .tabbar > [role=tab]').allTextContents();
  assert.deepEqual(tabs, ['Alert Config.', 'Summary Config.', 'Recipient Config.', 'Report Config.', 'Server Config.',
    'Endpoint Config.', 'Bulk Export Config.']);
  consoleWatch.check('on logon');

  // Server Config.: a refused boolean comes back, an accepted one is stored on posting.
  await page.click('#tab-tabServerConfig');
  await page.locator('#UniDBGridServerConfig[data-ready="1"]').waitFor();
  const prop = row('UniDBGridServerConfig', 'WebAppDebugEnabled');
  const headers = await page.$$eval('#UniDBGridServerConfig .tabulator-col',
    (cols) => cols.filter((c) => c.offsetParent !== null).map((c) => c.querySelector('.tabulator-col-title').textContent));
  assert.deepEqual(headers, ['Enabled', 'Section', 'Property Name', 'Property Value', 'Comment']);
  const value = prop.locator('[tabulator-field=configsvr_prop_value]');
  await value.click();
  await value.locator('input').fill('yes');
  await value.locator('input').press('Enter');
  await message('Illegal boolean value. Reverting to original boolean value.');
  assert.equal(await value.textContent(), 'False');
  await value.click();
  await value.locator('input').fill('TRUE');
  await value.locator('input').press('Enter');
  await page.click('#UniDBGridServerConfig-nav [data-nav=post]');
  await page.waitForFunction(() => true);
  for (let i = 0; i < 200 && configSql("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = 'WebAppDebugEnabled'") !== 'TRUE'; i++) {
    await page.waitForTimeout(100);
  }
  assert.equal(configSql("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = 'WebAppDebugEnabled'"), 'TRUE');
  // "admin" sees no infrastructure rows.
  assert.equal(await row('UniDBGridServerConfig', 'WebServiceStagingFileInterval').count(), 0);
  await shot(page, 'server-grid');
  consoleWatch.check('on the server grid');

  // Report Config.: the template selector copies, edits and tests a template.
  await page.click('#tab-tabReportConfig');
  await page.locator('#UniDBGridReportConfig[data-ready="1"]').waitFor();
  const report = row('UniDBGridReportConfig', 'Daily.REPORT_TEMPLATE');
  await report.locator('[tabulator-field=confreport_report_template_name]').click();
  await page.locator('#dlgReportTemplateSelector').waitFor();
  assert.equal(await page.locator('#cmbReportTemplateNames').inputValue(), 'Daily.REPORT_TEMPLATE');
  await page.fill('#edNewTemplateName', 'Weekly.report_template');
  await page.click('#btnCreateReportTemplate');
  await message('Ensure new report template name includes the .REPORT_TEMPLATE extensions.');
  await page.fill('#edNewTemplateName', 'ily.REPORT_TEMPLATE');
  await page.click('#btnCreateReportTemplate');
  await message('Report template name already exists. Please enter a new template name.');
  await page.fill('#edNewTemplateName', 'Weekly.REPORT_TEMPLATE');
  await page.click('#btnCreateReportTemplate');
  await page.locator('#dlgReportTemplateEditor').waitFor();
  assert.equal(await page.locator('#htmlmemoReportTemplate').inputValue(), '<h1>Daily</h1>');
  const template = "<h1>Weekly</h1><!--{{ SELECT lfue_exe_name FROM log_dex_events WHERE lfue_event_time >= $PeriodStart$ ORDER BY 1 }}-->";
  await page.fill('#htmlmemoReportTemplate', template);
  await page.click('#btnTestReport');
  const viewer = page.frameLocator('#htmlmemoReportViewer');
  await viewer.locator('h1').waitFor();
  assert.equal(await viewer.locator('h1').textContent(), 'Weekly');
  await viewer.locator('text=winword.exe').waitFor();
  assert.equal(sql(process.env.LMR_LOG_DB, 'SELECT count(*) FROM log_dex_reports'), '0');
  await shot(page, 'template-editor');
  await page.click('#dlgReportTemplateEditor #btnOK');
  await page.locator('#dlgReportTemplateEditor').waitFor({ state: 'detached' });
  assert.equal(fs.readFileSync(path.join(reports, 'Weekly.REPORT_TEMPLATE'), 'utf8'), template);
  assert.equal(fs.readFileSync(path.join(reports, 'Daily.REPORT_TEMPLATE'), 'utf8'), '<h1>Daily</h1>');
  await page.click('#btnSelectorCancel');
  await page.locator('#dlgReportTemplateSelector').waitFor({ state: 'detached' });

  // "Duplicate Selected Row" without a selection.
  await page.click('#tab-tabAlertConfig');
  await page.locator('#UniDBGridUXScheduledAlertChecksConfig[data-ready="1"]').waitFor();
  await page.click('#tabAlertConfig .btnDuplicate');
  await message('No row selected');

  // "Recalculate and Replace Alerts": the picked date, then the flag, after the confirmation.
  await page.fill('#dtpRecalcAndReplaceUXAlerts', '2024-03-01T10:00');
  await page.click('#btnRecalcAlerts');
  await page.locator('#confirmText', { hasText: 'Confirm Recalculate and Replace UX Alerts from date: ' }).waitFor();
  await page.click('#btnConfirmYes');
  await page.locator('#msgbox[open]').waitFor();
  assert.match(await page.locator('#msgText').textContent(), /^The flag to recalculate UX Alerts by the Lmr DB Service has been set\./);
  await page.click('#msgOK');
  assert.match(configSql("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = 'DBServiceRecalcAlerts'"), /^true$/i);
  assert.match(configSql("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = 'DBServiceRecalcAlertsStartDate'"), /^2024-03-01/);
  // An empty grid says so.
  await page.locator('#UniDBGridUXScheduledAlertChecksConfig .tabulator-placeholder', { hasText: 'No rows' }).waitFor();
  await shot(page, 'alert-grid');
  consoleWatch.check('on the alert grid');

  // Endpoint Config.: "Publish Changes To Endpoints" writes the server-side file and stamps the time.
  const serverSide = path.join(process.env.LMR_WORK, 'appdata', 'Lumarel', 'LmrData', 'EndpointConfigServerSide.json');
  fs.rmSync(serverSide, { force: true });
  await page.click('#tab-tabEndpointConfig');
  await page.locator('#UniDBGridEndpointConfig[data-ready="1"]').waitFor();
  // A list property opens the list editor with the programs of the log as candidates.
  const exes = row('UniDBGridEndpointConfig', 'ExesToExcludeList').locator('[tabulator-field=configep_prop_value]');
  await exes.click();
  const list = page.locator('#LmrListPropertyEditorForm[open]');
  await list.waitFor();
  assert.equal(await list.locator('h2').textContent(), 'Lmr List Property Editor for: ExesToExcludeList');
  const items = await list.locator('tbody input[type=text]').evaluateAll((e) => e.map((x) => x.value));
  assert.ok(items.includes('excel.exe') && items.includes('winword.exe'), items.join(';'));
  await list.locator('tbody input[type=checkbox]').nth(items.indexOf('winword.exe')).check();
  await shot(page, 'endpoint-list-editor');
  await list.locator('#btnOK').click();
  await list.waitFor({ state: 'detached' });
  assert.equal(await textOf(exes, 'winword.exe'), 'winword.exe');
  await page.click('#UniDBGridEndpointConfig-nav [data-nav=post]');
  const exeList = () => configSql("SELECT configep_prop_value FROM config_endpoint WHERE configep_prop_name = 'ExesToExcludeList'");
  for (let i = 0; i < 200 && exeList() !== 'winword.exe'; i++) await page.waitForTimeout(100);
  assert.equal(exeList(), 'winword.exe');

  await page.click('#btnPublishChangesToEndpoints');
  await page.locator('#confirmText', { hasText: 'Confirm Publish Latest Configuration to Endpoints: ' }).waitFor();
  await page.click('#btnConfirmYes');
  await page.locator('#msgbox[open]').waitFor();
  assert.match(await page.locator('#msgText').textContent(), /^The flag to publish the latest endpoint config to Lmr endpoints by the Lmr Web Service has been set\./);
  await page.click('#msgOK');
  assert.match(configSql("SELECT configsvr_prop_value FROM config_server WHERE configsvr_prop_name = 'EndpointConfigLastPublishedTimestamp'"), /^[1-9][0-9]{12}$/);
  assert.equal(JSON.parse(fs.readFileSync(serverSide, 'utf8')).ExesToExcludeList, 'winword.exe');
  console.log('browser test passed');
} catch (e) {
  failed = true;
  console.error(e);
  await shot(page, 'failure').catch(() => {});
} finally {
  await context.close();
}
process.exit(failed ? 1 : 0);
