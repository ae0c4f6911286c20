// The pattern view: the rows around the one being heard, that row
// highlighted in the middle, as trackers show it, a column per channel with
// its level meter on top. The view takes the height the page leaves it
// (style.css) and as many rows as fit there; the channels that do not fit
// are scrolled to sideways.

// The meters show the top 48 dB of a channel's level, as songtool play's do.
const SHOWN_DECIBELS = 48;
const CELL_PARTS = ['cell-note', 'cell-instrument', 'cell-volume', 'cell-effect'];

function escaped(text) {
  return text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

// A row as `songtool info --patterns` prints it, "  3 | C-4 01 40 F06 | ... |",
// as the view's HTML: the row number, then one cell per channel whose parts
// are coloured by kind and dimmed where empty.
function rowHtml(text) {
  const fields = text.split('|');
  let html = `<span class="number">${escaped(fields[0].trim())}</span>`;
  for (const field of fields.slice(1, -1)) {
    const parts = field.trim().split(' ');
    html += '<span class="cell">';
    html += parts
      .map((part, i) => {
        const empty = /^[.]+$/.test(part) ? ' empty' : '';
        return `<span class="${CELL_PARTS[i] || 'cell-effect'}${empty}">${escaped(part)}</span>`;
      })
      .join(' ');
    html += '</span>';
  }
  return html;
}

export function meterShare(level) {
  if (level <= 0) return 0;
  const decibels = 20 * Math.log10(level / 255);
  return Math.min(Math.max(1 + decibels / SHOWN_DECIBELS, 0), 1);
}

export class PatternView {
  constructor(element, rowsOfOrder) {
    this.element = element;
    this.rowsOfOrder = rowsOfOrder;
    this.head = element.querySelector('.channels');
    this.body = element.querySelector('.rows');
    this.cache = new Map();
    this.meters = [];
    this.rowElements = [];
    this.order = -1;
    this.row = -1;
    // The height changes with the window and with what shows above the view
    // (an error, a note, a conversion report).
    new ResizeObserver(() => this.fit()).observe(this.body);
  }

  // A new song: its channels' columns, and no pattern rows cached yet.
  setSong(channels) {
    this.cache.clear();
    this.element.style.setProperty('--channels', channels);
    this.head.replaceChildren(Object.assign(document.createElement('span'), { className: 'number' }));
    this.meters = [];
    for (let c = 0; c < channels; c++) {
      const column = document.createElement('span');
      column.className = 'channel';
      column.innerHTML = `<span class="name">${c + 1}</span><span class="meter"><span class="fill"></span></span>`;
      this.head.append(column);
      this.meters.push(column.querySelector('.fill'));
    }
    this.order = -1;
    this.fit();
  }

  // As many rows as the view has room for, an odd number so that the row
  // heard sits in the middle.
  fit() {
    const rowHeight = parseFloat(getComputedStyle(this.element).getPropertyValue('--row-height')) || 18;
    const fitting = Math.max(Math.floor(this.body.clientHeight / rowHeight), 1);
    const count = fitting % 2 === 1 ? fitting : fitting - 1;
    if (count === this.rowElements.length) return;
    this.rowElements = Array.from({ length: count }, () => Object.assign(document.createElement('div'), { className: 'row' }));
    this.rowElements[count >> 1].classList.add('current');
    this.body.replaceChildren(...this.rowElements);
    this.redraw();
  }

  patternHtml(order) {
    if (!this.cache.has(order)) this.cache.set(order, this.rowsOfOrder(order).map(rowHtml));
    return this.cache.get(order);
  }

  rowCount(order) {
    return this.patternHtml(order).length;
  }

  show(order, row) {
    if (order === this.order && row === this.row) return;
    this.order = order;
    this.row = row;
    this.element.dataset.order = order;
    this.element.dataset.row = row;
    this.redraw();
  }

  redraw() {
    if (this.order < 0) return;
    const rows = this.patternHtml(this.order);
    const middle = this.rowElements.length >> 1;
    this.rowElements.forEach((element, i) => {
      const row = this.row - middle + i;
      element.innerHTML = row >= 0 && row < rows.length ? rows[row] : '';
    });
  }

  showLevels(levels) {
    this.meters.forEach((fill, c) => {
      fill.style.transform = `scaleX(${meterShare(c < levels.length ? levels[c] : 0)})`;
    });
  }

  // One channel's column to the left or right ([ and ] on the keyboard).
  scrollChannels(step) {
    const column = this.head.querySelector('.channel');
    if (column) this.element.scrollBy({ left: step * column.getBoundingClientRect().width });
  }
}
