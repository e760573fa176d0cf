// The archive's entries as a list that stays fast with thousands of rows:
// only the rows in view are in the document (virtual scrolling), placed
// beneath a spacer as tall as the whole list.
'use strict';

const RowHeight = 22;
// Rows kept beyond each edge of the view, so a scroll shows no blank.
const RowsBeyondView = 10;

class EntryList {
  // rowsElement: the scrolling box; onSelect(entries) hears of each change.
  constructor(rowsElement, onSelect) {
    this.box = rowsElement;
    this.onSelect = onSelect;
    this.entries = [];
    this.shown = [];
    this.selected = new Set();
    this.anchor = null;
    this.spacer = document.createElement('div');
    this.spacer.className = 'spacer';
    this.box.append(this.spacer);
    this.box.addEventListener('scroll', () => this.draw());
    this.box.addEventListener('click', (event) => this.click(event));
  }

  // entries: gob list --json's objects, each with its number (from 1).
  setEntries(entries) {
    this.entries = entries;
    this.selected.clear();
    this.show(entries);
  }

  show(entries) {
    this.shown = entries;
    this.spacer.style.height = `${entries.length * RowHeight}px`;
    this.box.scrollTop = 0;
    this.draw();
    this.onSelect(this.selection());
  }

  sortBy(key, descending) {
    const order = (a, b) => (a[key] < b[key] ? -1 : a[key] > b[key] ? 1 : a.number - b.number);
    this.show([...this.shown].sort(descending ? (a, b) => order(b, a) : order));
  }

  selection() {
    return this.shown.filter((entry) => this.selected.has(entry.number));
  }

  selectAll() {
    for (const entry of this.shown) this.selected.add(entry.number);
    this.draw();
    this.onSelect(this.selection());
  }

  click(event) {
    const row = event.target.closest('.row');
    if (!row) return;
    const at = Number(row.dataset.at);
    const number = this.shown[at].number;
    if (event.shiftKey && this.anchor !== null) {
      const [from, to] = [Math.min(this.anchor, at), Math.max(this.anchor, at)];
      for (let i = from; i <= to; ++i) this.selected.add(this.shown[i].number);
    } else if (event.ctrlKey || event.metaKey) {
      if (!this.selected.delete(number)) this.selected.add(number);
      this.anchor = at;
    } else {
      this.selected = new Set([number]);
      this.anchor = at;
    }
    this.draw();
    this.onSelect(this.selection());
  }

  draw() {
    const first = Math.max(0, Math.floor(this.box.scrollTop / RowHeight) - RowsBeyondView);
    const last = Math.min(this.shown.length,
      Math.ceil((this.box.scrollTop + this.box.clientHeight) / RowHeight) + RowsBeyondView);
    for (const row of [...this.box.querySelectorAll('.row')]) row.remove();
    const rows = document.createDocumentFragment();
    for (let i = first; i < last; ++i) rows.append(this.rowOf(this.shown[i], i));
    this.box.append(rows);
  }

  rowOf(entry, at) {
    const row = document.createElement('div');
    row.className = this.selected.has(entry.number) ? 'row selected' : 'row';
    row.dataset.at = at;
    row.style.top = `${at * RowHeight}px`;
    for (const [className, text] of [['number', entry.number], ['name', entry.name],
      ['size', entry.size.toLocaleString('en')], ['offset', entry.offset]]) {
      const cell = document.createElement('span');
      cell.className = className;
      cell.textContent = text;
      row.append(cell);
    }
    return row;
  }
}
