// Builds an element: el('button', { class: 'x', onclick: fn, title: 'T' }, child, 'text', ...).
// Props: "class" the class name, "text" the text, "on<event>" a listener, "value" of a textarea its
// value; any other an attribute, true as present, false, null and undefined as absent. Null and
// undefined children are left out.
export function el(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (v === false || v === null || v === undefined) continue;
    if (k === 'class') e.className = v;
    else if (k === 'text') e.textContent = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else if (k === 'value' && e instanceof HTMLTextAreaElement) e.value = v;
    else e.setAttribute(k, v === true ? '' : v);
  }
  for (const c of children) if (c !== null && c !== undefined) e.append(c);
  return e;
}
