// What the browser tests share: headless Chromium on the test's own profile, and reading a colour
// while a grid may still draw its rows anew.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(path.join(process.env.LMR_NODE_MODULES, 'noop.js'));
const { chromium } = require('playwright-core');

// The browser (LMR_CHROMIUM, profile LMR_PROFILE) and its page; actions wait up to 20 s.
export async function openBrowser({ width, height, acceptDownloads = false }) {
  const context = await chromium.launchPersistentContext(process.env.LMR_PROFILE, {
    executablePath: process.env.LMR_CHROMIUM,
    headless: true,
    acceptDownloads,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--no-first-run', '--disable-sync'],
    viewport: { width, height },
  });
  const page = context.pages()[0] || await context.newPage();
  page.setDefaultTimeout(20000);
  return { context, page, consoleWatch: watchConsole(page) };
}

// The page's console errors and warnings and its uncaught exceptions, kept until checked:
// check(where) fails when any came since the last check (or clear), naming them and where.
export function watchConsole(page) {
  let seen = [];
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') seen.push(`${m.type()}: ${m.text()} (${m.location().url || 'page'})`);
  });
  page.on('pageerror', (e) => seen.push(`uncaught: ${e.message}`));
  return {
    check(where) {
      const found = seen;
      seen = [];
      assert.deepEqual(found, [], `console messages ${where}`);
    },
    clear() { seen = []; },
  };
}

// An element's background colour, read again until it is the expected one or two seconds have passed.
export async function backgroundOf(locator, expected) {
  let colour = '';
  for (let i = 0; i < 100 && colour !== expected; i++) {
    colour = await locator.evaluate((e) => getComputedStyle(e).backgroundColor).catch(() => '');
    if (colour !== expected) await new Promise((r) => setTimeout(r, 100));
  }
  return colour;
}

// An element's text, read again until it is the expected one or two seconds have passed.
export async function textOf(locator, expected) {
  let text = '';
  for (let i = 0; i < 20 && text !== expected; i++) {
    text = await locator.textContent().catch(() => '');
    if (text !== expected) await new Promise((r) => setTimeout(r, 100));
  }
  return text;
}
