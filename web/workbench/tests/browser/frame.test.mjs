// Logon, main frame and log-off in headless Chromium.
import assert from 'node:assert/strict';
import path from 'node:path';
import { openBrowser } from '../../../common/testing/browser/browser.mjs';

const url = process.env.LMR_URL;
const { context, page, consoleWatch } = await openBrowser({ width: 1280, height: 800 });
let failed = false;
try {
  await page.goto(url);
  assert.match(await page.title(), /Workbench/);
  await page.locator('#editUsername').waitFor();
  assert.equal(await page.locator('#LoginForm h1').textContent(), 'Lumarel (Lmr) - DEX Workbench - Logon');

  // A wrong password: the message box names no detail.
  await page.fill('#editUsername', 'admin');
  await page.fill('#editPassword', 'not-the-password');
  await page.click('#btnLogon');
  await page.locator('#msgbox[open]').waitFor();
  assert.equal(await page.locator('#msgText').textContent(), 'Unrecognised username or password');
  await page.click('#msgOK');
  await page.locator('#msgbox[open]').waitFor({ state: 'detached' }).catch(() => {});

  // The first logon with the initial password.
  await page.fill('#editPassword', 'tervanpik');
  await page.click('#btnLogon');
  await page.locator('#mainTabs').waitFor();
  assert.equal(await page.locator('#mainCaption').textContent(), 'Lumarel - DEX Workbench');
  assert.equal(await page.title(), 'Lumarel - DEX Workbench');
  const tabs = await page.locator('#mainTabs > .tabbar > [role=tab]').allTextContents();
  assert.deepEqual(tabs, ['Lmr Overview Dashboard', 'DEX Plots And Trends Dashboard',
    'Rolling DEX Summary Dashboards', 'Computer Configs History vs DXR']);
  assert.equal(await page.locator('#tab-tabLmrOverviewDashboard').getAttribute('aria-selected'), 'true');
  // The page names its icon, so the browser asks for no favicon.ico that is not there.
  assert.equal(await page.locator('link[rel=icon]').getAttribute('href'), 'img/logo.svg');
  await page.locator('#gridLmrReports .tabulator-placeholder', { hasText: 'No rows' }).waitFor();
  consoleWatch.check('on logon');
  await page.click('#tab-tabRollingDEXSummaryDashboards');
  assert.equal(await page.locator('#tabRollingDEXSummaryDashboards').isVisible(), true);
  const inner = await page.locator('#tabRollingDEXSummaryDashboards-tabs > .tabbar > [role=tab]').allTextContents();
  assert.deepEqual(inner, ['Rolling User Session Vs DXR Dashboard', 'Active Desktop and Web App Inventories',
    'Rolling Computer Vs DXR Dashboard']);

  await page.click('.menubar .menu .title');
  const items = await page.locator('.menubar .menu.open .items [role=menuitem]').allTextContents();
  assert.deepEqual(items, ['Standalone Computer Analysis', 'Standalone User Session Analysis',
    'About', 'Exit']);
  await page.screenshot({ path: path.join(process.env.LMR_ARTIFACTS, 'workbench-main-frame.png') });

  await page.click('.menubar [data-id=About]');
  await page.locator('#msgbox[open]').waitFor();
  assert.match(await page.locator('#msgText').textContent(), /^Lumarel Lmr V\d+\.\d+\.\d+\.\d+ Copyright \(C\) 2026 Lumarel\n\nhttps:\/\//);
  await page.screenshot({ path: path.join(process.env.LMR_ARTIFACTS, 'workbench-about.png') });
  await page.click('#msgOK');

  // Log off: back at the logon form.
  await page.click('.menubar .menu .title');
  await page.click('.menubar [data-id=Exit]');
  await page.locator('#editUsername').waitFor();
  consoleWatch.check('on the pages of the frame');
  console.log('browser test passed');
} catch (e) {
  failed = true;
  console.error(e);
  await page.screenshot({ path: path.join(process.env.LMR_ARTIFACTS, 'workbench-failure.png') }).catch(() => {});
} finally {
  await context.close();
}
process.exit(failed ? 1 : 0);
