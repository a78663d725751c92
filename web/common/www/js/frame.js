// The frame of the web applications: logon form, main frame (menus, tabs), message boxes,
// the "Please wait..." mask, page timers and the idle banner. Pages are ES modules under pages/:
//   export default { async init(ctx) {...}, show(ctx) {...}, hide(ctx) {...} }
// ctx: { el, api, id, showMessage, wait, addTimer(ms, fn), openPage(target, args) } (timers run only while
// the page is shown; openPage opens a menu item's or module's form: mod.open({ api, showMessage, wait, args })).
import { api, onSessionEnded, ApiError } from './api.js';
import { el } from './dom.js';

const app = document.getElementById('app');
const PRODUCT_URL = 'https://www.lumarel.com';
let pollTimer = null;
let activePageId = null;
const pages = new Map();   // page id -> { ctx, module, inited }
const menuItems = new Map();  // menu item id -> item
let sessionEnded = false;

// ------------------------------------------------------------------ helpers
export function showMessage(text) {
  const dlg = document.getElementById('msgbox');
  document.getElementById('msgText').textContent = text;
  return new Promise((resolve) => {
    dlg.addEventListener('close', () => resolve(), { once: true });
    dlg.showModal();
    document.getElementById('msgOK').focus();
  });
}

let maskCount = 0;
export async function wait(promiseOrFn, text = 'Please wait...') {
  const mask = document.getElementById('mask');
  document.getElementById('maskText').textContent = text;
  maskCount++;
  mask.hidden = false;
  try {
    return await (typeof promiseOrFn === 'function' ? promiseOrFn() : promiseOrFn);
  } finally {
    if (--maskCount === 0) mask.hidden = true;
  }
}

// "E&xit" -> "Exit" with the accelerator letter underlined.
function caption(text) {
  const span = el('span');
  const i = text.indexOf('&');
  if (i < 0 || i === text.length - 1) { span.textContent = text.replace('&', ''); return span; }
  span.append(text.slice(0, i), el('u', {}, text[i + 1]), text.slice(i + 2));
  return span;
}
const plain = (text) => text.replace('&', '');

function openProductSite() {
  const w = window.open(PRODUCT_URL, '_blank', 'noopener');
  if (!w) showMessage('Warning, the pop-ups for this page are blocked!');
}

// ------------------------------------------------------------------ session state
function showIdle(state) {
  sessionEnded = true;
  const banner = document.getElementById('idleBanner');
  banner.textContent = state.idleText || 'Session Idle';
  banner.append(' ', el('button', { onclick: () => window.location.reload() }, 'Logon'));
  banner.hidden = false;
}
onSessionEnded(showIdle);

function watchIdle(timeoutMs) {
  clearInterval(pollTimer);
  const every = Math.max(5000, Math.min(30000, (timeoutMs || 600000) / 4));
  pollTimer = setInterval(async () => {
    if (sessionEnded) return;
    try {
      const s = await api.get('/api/session?peek=1');
      if (s.state === 'ended') showIdle(s);
    } catch { /* server unreachable: try again next round */ }
  }, every);
}

async function boot() {
  const state = await api.get('/api/session');
  document.title = state.title;
  document.body.style.background = (state.state === 'ready' ? state.background : state.logonBackground) || '';
  if (state.state === 'waiting') {
    app.replaceChildren(el('div', { class: 'logon' }, el('h1', {}, state.logonCaption || state.title),
      el('div', { class: 'body', id: 'waitingText' }, state.message)));
    setTimeout(boot, 2000);
    return;
  }
  if (state.state === 'ready') await showMainFrame();
  else showLogon(state);
  if (state.startupMessage) await showMessage(state.startupMessage);
}

// ------------------------------------------------------------------ logon form
function showLogon(state) {
  const user = el('input', { id: 'editUsername', autocomplete: 'username' });
  const pw = el('input', { id: 'editPassword', type: 'password', autocomplete: 'current-password' });
  const logon = async () => {
    try {
      const r = await wait(api.post('/api/logon', { username: user.value, password: pw.value }), 'Loading main form...');
      if (!r.ok) { await showMessage(r.message); pw.select(); return; }
      await showMainFrame();
    } catch (e) {
      await showMessage(e instanceof ApiError ? (e.body.message || e.message) : 'Connection Error');
    }
  };
  const form = el('form', { class: 'logon', id: 'LoginForm', onsubmit: (e) => { e.preventDefault(); logon(); } },
    el('h1', {}, state.logonCaption),
    el('div', { class: 'body' },
      el('div', { class: 'logo', onclick: openProductSite },
        el('img', { id: 'imgPell', src: 'img/logo.svg', alt: 'Lumarel' }),
        el('span', { id: 'lblZuURL' }, PRODUCT_URL)),
      el('label', { for: 'editUsername' }, 'Username'), user,
      el('label', { for: 'editPassword' }, 'Password'), pw,
      el('div', { class: 'buttons' },
        el('button', { id: 'btnLogon', type: 'submit' }, 'Logon'),
        el('button', { id: 'btnCancel', type: 'button', onclick: () => { user.value = ''; pw.value = ''; user.focus(); } }, 'Cancel'))));
  app.replaceChildren(form);
  user.focus();
}

// ------------------------------------------------------------------ main frame
async function showMainFrame() {
  const model = await api.get('/api/frame');
  document.title = model.caption;
  if (model.background) document.body.style.background = model.background;
  pages.clear();
  activePageId = null;
  const menubar = el('nav', { class: 'menubar', role: 'menubar' });
  menuItems.clear();
  for (const m of model.menus) for (const it of m.items) menuItems.set(it.id, it);
  for (const m of model.menus) {
    const menu = el('div', { class: 'menu' });
    const items = el('div', { class: 'items', role: 'menu' });
    for (const it of m.items) {
      items.append(el('div', { role: 'menuitem', 'data-id': it.id, onclick: () => { menu.classList.remove('open'); menuAction(it); } }, caption(it.caption)));
    }
    menu.append(el('div', { class: 'title', role: 'menuitem', onclick: () => menu.classList.toggle('open') }, caption(m.caption)), items);
    menubar.append(menu);
  }
  document.addEventListener('click', (e) => {
    for (const m of menubar.querySelectorAll('.menu.open')) if (!m.contains(e.target)) m.classList.remove('open');
  });
  app.replaceChildren(
    el('div', { class: 'caption' }, el('span', { id: 'mainCaption' }, model.caption), el('span', { id: 'logonUser' }, model.user)),
    menubar,
    buildTabs(model.tabs, 'mainTabs'));
  watchIdle(model.idleTimeoutMs);
  // An application's own frame parts (e.g. a navigation tree): export default { init({ app, model, ... }) }.
  if (model.frameModule) {
    try {
      const mod = (await import(`../${model.frameModule}`)).default;
      await mod.init({ app, model, api, showMessage, wait });
    } catch (e) {
      console.warn(`frame module: ${e.message}`);
    }
  }
}

function buildTabs(tabs, id) {
  const box = el('div', { class: 'tabs', id });
  const bar = el('div', { class: 'tabbar', role: 'tablist' });
  box.append(bar);
  const panels = [];
  tabs.forEach((t, i) => {
    const btn = el('div', { role: 'tab', id: `tab-${t.id}`, 'aria-selected': 'false' }, t.caption);
    const panel = el('div', { class: 'tabpanel', role: 'tabpanel', id: t.id, hidden: '' });
    if (t.pages && t.pages.length) panel.append(buildTabs(t.pages, `${t.id}-tabs`));
    else pages.set(t.id, { module: t.module, panel, inited: false, timers: [] });
    btn.addEventListener('click', () => select(i));
    bar.append(btn);
    box.append(panel);
    panels.push({ t, btn, panel });
  });
  const select = (index) => {
    panels.forEach((p, i) => {
      p.btn.setAttribute('aria-selected', String(i === index));
      p.panel.hidden = i !== index;
    });
    activateShown();
  };
  if (panels.length) queueMicrotask(() => select(0));
  return box;
}

// The shown leaf page becomes active; its module is loaded the first time.
function activateShown() {
  let shown = null;
  for (const [id, p] of pages) if (isShown(p.panel)) shown = id;
  if (shown === activePageId) return;
  const prev = pages.get(activePageId);
  if (prev && prev.instance && prev.instance.hide) prev.instance.hide(prev.ctx);
  activePageId = shown;
  if (shown) openPage(shown);
}
function isShown(node) {
  for (let n = node; n && n !== document.body; n = n.parentElement) if (n.hidden) return false;
  return true;
}

async function openPage(id) {
  const p = pages.get(id);
  if (!p.inited) {
    p.inited = true;
    p.ctx = pageContext(id, p.panel);
    if (p.module) {
      try {
        p.instance = (await import(`../${p.module}`)).default;
        if (p.instance && p.instance.init) await p.instance.init(p.ctx);
      } catch (e) {
        console.warn(`page ${id}: ${e.message}`);
        p.instance = null;
      }
    }
  }
  if (activePageId === id && p.instance && p.instance.show) p.instance.show(p.ctx);
}

function pageContext(id, panel) {
  return {
    id, el: panel, api, showMessage, wait,
    // The timer's handler runs only while the page is shown and the session lives; a tick is
    // skipped while the previous one still works.
    addTimer(ms, fn) {
      let busy = false;
      const h = setInterval(async () => {
        if (busy || sessionEnded || activePageId !== id) return;
        busy = true;
        try { await fn(); } catch (e) { console.warn(e); } finally { busy = false; }
      }, ms);
      return () => clearInterval(h);
    },
    // target: a menu item id or a module path ("pages/X.js").
    openPage: (target, args) => {
      const it = menuItems.get(target) || (target.endsWith('.js') ? { id: target, caption: target, module: target } : null);
      return it && it.module ? menuAction(it, args) : showMessage(`${target} is not available`);
    },
  };
}

async function menuAction(item, args) {
  try {
    if (item.id === 'Exit') {
      await api.post('/api/logoff');
      clearInterval(pollTimer);
      window.location.reload();
      return;
    }
    if (item.module) {
      const mod = (await import(`../${item.module}`)).default;
      await mod.open({ api, showMessage, wait, args });
      return;
    }
    const r = await wait(api.post(`/api/menu/${item.id}`));
    if (r.message) await showMessage(r.message);
  } catch (e) {
    await showMessage(e instanceof ApiError ? e.message : `${plain(item.caption)} is not available`);
  }
}

// Browser options of the application: no context menu, no reload key.
document.addEventListener('contextmenu', (e) => { if (!e.target.closest('.tabulator')) e.preventDefault(); });
document.addEventListener('keydown', (e) => {
  if (e.key === 'F5' || ((e.ctrlKey || e.metaKey) && (e.key === 'r' || e.key === 'R'))) e.preventDefault();
});

boot().catch(() => showMessage('Connection Error'));
