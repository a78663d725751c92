// The admin application's frame parts: the navigation tree with its tool bar and the main logo,
// left of the main page control. Tree nodes carry the captions of the pages and tabs.
import { el } from '../../js/dom.js';
const PRODUCT_URL = 'https://www.lumarel.com';

export function loadAdminStyles() {
  if (document.getElementById('adminCss')) return;
  document.head.append(el('link', { id: 'adminCss', rel: 'stylesheet', href: 'admin/css/admin.css' }));
}

const same = (a, b) => a.toLowerCase() === b.toLowerCase();

export default {
  async init({ app, model, showMessage, wait }) {
    loadAdminStyles();
    const mainTabs = app.querySelector('#mainTabs');
    const tree = el('ul', { id: 'treeNavTree', role: 'tree' });
    const nodes = [];
    const addNode = (parentUl, tab) => {
      const label = el('span', { class: 'node', role: 'treeitem', 'data-id': tab.id }, tab.caption);
      const li = el('li', {}, label);
      nodes.push({ label, li, tab });
      label.addEventListener('click', () => treeNavTreeClick(tab.caption));
      if (tab.pages && tab.pages.length) {
        const toggle = el('span', { class: 'toggle', onclick: () => li.classList.toggle('collapsed') });
        li.prepend(toggle);
        const ul = el('ul', { role: 'group' });
        for (const p of tab.pages) addNode(ul, p);
        li.append(ul);
      }
      parentUl.append(li);
    };
    for (const t of model.tabs) addNode(tree, t);

    const clickTab = (id) => { const b = document.getElementById(`tab-${id}`); if (b) b.click(); };
    // A main page of that caption, else the first main page and its tab of that caption.
    function treeNavTreeClick(text) {
      const main = model.tabs.find((t) => same(t.caption, text));
      if (main) { clickTab(main.id); return; }
      const first = model.tabs[0];
      if (!first) return;
      clickTab(first.id);
      const inner = (first.pages || []).find((p) => same(p.caption, text));
      if (inner) clickTab(inner.id);
    }
    // The node of the shown page (or tab) is the selected one.
    function matchNavTreeItemToTabItem() {
      let text = null;
      for (const t of model.tabs) {
        const btn = document.getElementById(`tab-${t.id}`);
        if (!btn || btn.getAttribute('aria-selected') !== 'true') continue;
        text = t.caption;
        for (const p of t.pages || []) {
          const b = document.getElementById(`tab-${p.id}`);
          if (b && b.getAttribute('aria-selected') === 'true') text = p.caption;
        }
      }
      for (const n of nodes) n.label.classList.toggle('selected', text !== null && same(n.tab.caption, text));
    }
    new MutationObserver(matchNavTreeItemToTabItem)
      .observe(mainTabs, { subtree: true, attributes: true, attributeFilter: ['aria-selected'] });

    const tool = (id, hint, text, onclick) => el('button', { id, type: 'button', title: hint, onclick }, text);
    const toolbar = el('div', { class: 'navtools', role: 'toolbar' },
      tool('btnExpandAll', 'Expand All', '+', () => tree.querySelectorAll('li').forEach((li) => li.classList.remove('collapsed'))),
      tool('btnCollapseAll', 'Collapse All', '\u2212', () => tree.querySelectorAll('li').forEach((li) => li.classList.add('collapsed'))),
      el('span', { class: 'sep' }),
      // The main pages are fixed: none of them can be closed.
      tool('btnCloseAllTabs', 'Close All Tabs', '\u00d7', () => wait(Promise.resolve(), 'Cleaning up...')));
    const logo = el('img', { id: 'imgLmrLogoMain', src: 'img/logo.svg', alt: 'Lumarel' });
    logo.addEventListener('click', () => {
      const w = window.open(PRODUCT_URL, '_blank', 'noopener');
      if (!w) showMessage('Warning, the pop-ups for this page are blocked!');
    });
    const nav = el('aside', { id: 'navPanel' }, toolbar, tree, el('div', { class: 'navlogo' }, logo));
    const body = el('div', { class: 'admin-body' });
    mainTabs.replaceWith(body);
    body.append(nav, mainTabs);
    matchNavTreeItemToTabItem();
  },
};
