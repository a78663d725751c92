// What every grid of the two applications shares: "No rows" when a grid is empty, column titles that
// wrap and show whole on hover, numbers on the right.
export const NO_ROWS = 'No rows';

// Tabulator options with the shared defaults; the caller's options win.
export function gridOptions(options = {}) {
  return {
    placeholder: NO_ROWS,
    ...options,
    columnDefaults: { headerWordWrap: true, headerTooltip: true, ...(options.columnDefaults || {}) },
  };
}

// A plain number as the grids show one ("12", "-3.50"): such cells sit on the right.
export function isNumberText(text) {
  return typeof text === 'number' || (typeof text === 'string' && /^-?\d+(\.\d+)?$/.test(text.trim()));
}

// Right-aligns a table cell that holds a number.
export function alignCell(td, text) {
  if (isNumberText(text)) td.classList.add('lmr-num');
  return td;
}

// The row a table shows when it has none: "No rows" across all its columns.
export function noRowsRow(columnCount) {
  const td = document.createElement('td');
  td.colSpan = Math.max(1, columnCount);
  td.className = 'lmr-no-rows';
  td.textContent = NO_ROWS;
  const tr = document.createElement('tr');
  tr.append(td);
  return tr;
}
