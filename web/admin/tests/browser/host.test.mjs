// Admin App host: logon, frame with navigation tree, the set-up page by role, and the property editor
// dialogs opened from the cells of a grid.
import assert from 'node:assert/strict';
import path from 'node:path';
import { openBrowser } from '../../../common/testing/browser/browser.mjs';

const url = process.env.LMR_URL;
const shot = (page, name) => page.screenshot({ path: path.join(process.env.LMR_ARTIFACTS, `admin-${name}.png`) });
const { context, page, consoleWatch } = await openBrowser({ width: 1280, height: 860 });

async function logon(user, password) {
  await page.locator('#editUsername').waitFor();
  await page.fill('#editUsername', user);
  await page.fill('#editPassword', password);
  await page.click('#btnLogon');
}
async function closeMessage() {
  await page.click('#msgOK');
  await page.locator('#msgbox[open]').waitFor({ state: 'detached' }).catch(() => {});
}
async function menu(id) {
  await page.click('.menubar .menu .title');
  await page.click(`.menubar [data-id=${id}]`);
}
const cell = (row) => page.locator(`#testGrid [data-row="${row}"] .value`);

// A grid of property rows whose value cells open the dialogs, as the configuration grids do.
async function buildGrid() {
  await page.evaluate(async () => {
    const { api } = await import('/js/api.js');
    const { showMessage, wait } = await import('/js/frame.js');
    const { TLmrListPropertyEditorForm } = await import('/admin/dialogs/LmrListPropertyEditorForm.js');
    const { TLmrSQLPropertyEditorForm } = await import('/admin/dialogs/LmrSQLPropertyEditorForm.js');
    const { TLmrDateTimeEditorForm } = await import('/admin/dialogs/LmrDateTimeEditorForm.js');
    const { openTextViewer } = await import('/admin/dialogs/LmrRTFViewerForm.js');
    const ctx = { api, showMessage, wait };
    const rows = [
      { name: 'ExeList', type: 'ExeList', value: 'b;a', candidates: 'A;c' },
      { name: 'StringList', type: 'StringList', value: '' },
      { name: 'confacheck_check_sql_or_function', type: 'SQL', value: '<!--{{select 1 as one}}-->' },
      { name: 'LastRun', type: 'DateTime', value: '2026-01-02T10:20:30Z' },
      { name: 'Guide', type: 'Text', value: 'line 1\nline 2' },
    ];
    const table = document.createElement('table');
    table.id = 'testGrid';
    table.style.cssText = 'position:fixed;right:10px;bottom:10px;background:#fff;border:1px solid #888;z-index:10';
    rows.forEach((r, i) => {
      const tr = table.insertRow();
      tr.dataset.row = String(i);
      tr.insertCell().textContent = r.name;
      const td = tr.insertCell();
      td.className = 'value';
      td.textContent = r.value;
      td.addEventListener('click', async () => {
        if (r.type === 'SQL') {
          const f = new TLmrSQLPropertyEditorForm(ctx);
          await f.Initialise(r.name, r.value);
          f.ShowModal((res) => { if (res === 'OK') { r.value = f.FSQLCode; td.textContent = r.value; } });
        } else if (r.type === 'DateTime') {
          const f = new TLmrDateTimeEditorForm(ctx);
          await f.Initialise(r.name, r.value);
          f.ShowModal((res) => { if (res === 'OK') { r.value = f.Value; td.textContent = r.value; } });
        } else if (r.type === 'Text') {
          openTextViewer(r.name, r.value);
        } else {
          const f = new TLmrListPropertyEditorForm(ctx);
          await f.Initialise(r.name, r.value, ';', r.candidates || '');
          f.ShowModal((res) => { if (res === 'OK') { r.value = f.FSelectedListItems; td.textContent = r.value; } });
        }
      });
    });
    document.body.append(table);
  });
}

let failed = false;
try {
  await page.goto(url);
  assert.match(await page.title(), /Admin App/);
  await page.locator('#editUsername').waitFor();
  assert.equal(await page.locator('#LoginForm h1').textContent(), 'Lumarel (Lmr) - Admin App - Logon');

  await logon('super', 'wrong');
  await page.locator('#msgbox[open]').waitFor();
  assert.equal(await page.locator('#msgText').textContent(), 'Unrecognised username or password');
  await closeMessage();
  await shot(page, 'logon');
  consoleWatch.check('on the logon form');

  await logon('super', 'bramwelty');
  await page.locator('#treeNavTree').waitFor();
  assert.equal(await page.locator('#mainCaption').textContent(), 'Lumarel (Lmr) - Admin App');
  assert.deepEqual(await page.locator('#mainTabs > .tabbar > [role=tab]').allTextContents(),
    ['Lmr Configuration', 'Lmr Server Setup', 'Raw DEX Event Data Viewer']);
  assert.deepEqual(await page.locator('#treeNavTree .node').allTextContents(),
    ['Lmr Configuration', 'Alert Config.', 'Summary Config.', 'Recipient Config.', 'Report Config.', 'Server Config.',
      'Endpoint Config.', 'Bulk Export Config.', 'Lmr Server Setup', 'Raw DEX Event Data Viewer']);
  // Tree and tabs follow each other.
  await page.click('#treeNavTree .node[data-id=tabServerConfig]');
  assert.equal(await page.locator('#tab-tabServerConfig').getAttribute('aria-selected'), 'true');
  await page.click('#treeNavTree .node[data-id=tabLmrServerSetup]');
  assert.equal(await page.locator('#tab-tabLmrServerSetup').getAttribute('aria-selected'), 'true');
  await page.click('#tab-tabLmrConfig');
  await page.locator('#treeNavTree .node.selected[data-id=tabServerConfig]').waitFor();
  await page.click('#btnCollapseAll');
  assert.equal(await page.locator('#treeNavTree .node[data-id=tabAlertConfig]').isVisible(), false);
  await page.click('#btnExpandAll');
  assert.equal(await page.locator('#treeNavTree .node[data-id=tabAlertConfig]').isVisible(), true);
  await page.click('.menubar .menu .title');
  assert.deepEqual(await page.locator('.menubar .menu.open .items [role=menuitem]').allTextContents(),
    ['Validate Lmr Server Configuration ', 'Restart Lmr Services', 'Clear Data Log Database', 'About', 'Exit']);
  await shot(page, 'main-frame');
  await page.click('.menubar [data-id=About]');
  await page.locator('#msgbox[open]').waitFor();
  assert.match(await page.locator('#msgText').textContent(), /^Lumarel Lmr V\d+\.\d+\.\d+\.\d+ Copyright \(C\) 2026 Lumarel\n\n\S/);
  await closeMessage();
  consoleWatch.check('on logon and the pages of the frame');

  await buildGrid();

  // List editor: union with the candidates, sorted, the current items ticked.
  await cell(0).click();
  const list = page.locator('#LmrListPropertyEditorForm[open]');
  await list.waitFor();
  assert.equal(await list.locator('h2').textContent(), 'Lmr List Property Editor for: ExeList');
  assert.deepEqual(await list.locator('tbody tr td:first-child').allTextContents(), ['1', '2', '3']);
  assert.deepEqual(await list.locator('tbody input[type=text]').evaluateAll((e) => e.map((x) => x.value)), ['a', 'b', 'c']);
  assert.deepEqual(await list.locator('tbody input[type=checkbox]').evaluateAll((e) => e.map((x) => x.checked)), [true, true, false]);
  await shot(page, 'list-editor');
  await list.locator('#btnOK').click();
  await list.waitFor({ state: 'detached' });
  assert.equal(await cell(0).textContent(), 'a;b');
  // Cancel changes nothing.
  await cell(0).click();
  await list.waitFor();
  await list.locator('tbody input[type=checkbox]').first().uncheck();
  await list.locator('#btnCancel').click();
  await list.waitFor({ state: 'detached' });
  assert.equal(await cell(0).textContent(), 'a;b');
  // An empty list without candidates.
  await cell(1).click();
  await list.waitFor();
  assert.deepEqual(await list.locator('tbody input[type=text]').evaluateAll((e) => e.map((x) => x.value)), ['<enter a item value>']);
  assert.deepEqual(await list.locator('tbody input[type=checkbox]').evaluateAll((e) => e.map((x) => x.checked)), [true]);
  await list.locator('#btnOK').click();
  await list.waitFor({ state: 'detached' });
  assert.equal(await cell(1).textContent(), '');

  // SQL editor: test run, a refused DELETE, OK keeps the markers.
  await cell(2).click();
  const sql = page.locator('#LmrSQLPropertyEditorForm[open]');
  await sql.waitFor();
  assert.equal(await sql.locator('h2').textContent(), 'Lmr SQL Property Editor for: confacheck_check_sql_or_function');
  await sql.locator('#btnExecuteSQL').click();
  await page.waitForFunction(() => (document.getElementById('LmrSQLPropertyEditorForm').dataset.html || '') !== '');
  const html = await sql.evaluate((d) => d.dataset.html);
  assert.ok(html.startsWith('<h1>Lumarel Lmr - SQL Query Test Tool</h1>'), html);
  assert.equal(await sql.locator('#memoSQLResults').inputValue(), 'select 1 as one');
  await page.frameLocator('#htmlmemoViewer').locator('h1').waitFor();
  await shot(page, 'sql-editor');
  consoleWatch.check('in the SQL editor');
  await sql.locator('#memoSQLCode').fill('DELETE FROM log_dex_events');
  await sql.locator('#btnExecuteSQL').click();
  await page.locator('#msgbox[open]').waitFor();
  assert.equal(await page.locator('#msgText').textContent(),
    'The SQL editor runs only one read-only query (SELECT, WITH, VALUES or TABLE). The statement was not run.');
  await shot(page, 'sql-editor-refused');
  await closeMessage();
  // A long statement wraps in the SQL box instead of running off to the side.
  const longSql = `select ${Array.from({ length: 40 }, (_, i) => `${i} as column_number_${i}`).join(', ')}`;
  await sql.locator('#memoSQLCode').fill(longSql);
  const box = await sql.locator('#memoSQLCode').evaluate((e) => ({ scroll: e.scrollWidth, client: e.clientWidth, lines: e.scrollHeight }));
  assert.ok(box.scroll <= box.client, JSON.stringify(box));
  await shot(page, 'sql-editor-wrapped');
  await sql.locator('#memoSQLCode').fill('<!--{{select 2 as two}}-->');
  await sql.locator('#btnOK').click();
  await sql.waitFor({ state: 'detached' });
  assert.equal(await cell(2).textContent(), '<!--{{select 2 as two}}-->');

  // Date-time editor: a value confirmed unchanged stays as it was.
  await cell(3).click();
  const dt = page.locator('#LmrDateTimeEditorForm[open]');
  await dt.waitFor();
  assert.equal(await dt.locator('#UniDateTimePickerInput').inputValue(), '2026-01-02T10:20:30');
  await shot(page, 'datetime-editor');
  await dt.locator('#btnOK').click();
  await dt.waitFor({ state: 'detached' });
  assert.equal(await cell(3).textContent(), '2026-01-02T10:20:30Z');

  // Text viewer.
  await cell(4).click();
  const viewer = page.locator('#LmrRTFViewerForm[open]');
  await viewer.waitFor();
  assert.equal(await viewer.locator('legend').textContent(), 'Guide');
  assert.equal(await viewer.locator('#memoTextViewer').inputValue(), 'line 1\nline 2');
  await shot(page, 'text-viewer');
  await viewer.locator('#btnOK').click();
  await viewer.waitFor({ state: 'detached' });
  consoleWatch.check('in the property editor dialogs');

  // admin: no set-up page, neither tab nor tree node.
  await menu('Exit');
  await logon('admin', 'tervanpik');
  await page.locator('#treeNavTree').waitFor();
  assert.deepEqual(await page.locator('#mainTabs > .tabbar > [role=tab]').allTextContents(),
    ['Lmr Configuration', 'Raw DEX Event Data Viewer']);
  assert.equal(await page.locator('#treeNavTree .node[data-id=tabLmrServerSetup]').count(), 0);
  consoleWatch.check('on logon as admin');
  const status = await page.evaluate(async () => (await fetch('/api/page/tabLmrServerSetup')).status);
  assert.equal(status, 403);
  await shot(page, 'admin-frame');
  console.log('browser test passed');
} catch (e) {
  failed = true;
  console.error(e);
  await shot(page, 'failure').catch(() => {});
} finally {
  await context.close();
}
process.exit(failed ? 1 : 0);
