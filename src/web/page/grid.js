'use strict';
// The crosspoint grid: outputs as rows, inputs as columns.

addTexts({
  en: { corner: 'Outputs ↓ / Inputs →' },
  'zh-Hans': { corner: '输出 ↓ / 输入 →' },
  'zh-Hant': { corner: '輸出 ↓ / 輸入 →' }
});

const GridView = {
  id: 'grid',
  el: null,
  rev: -1,
  cells: [],
  rows: [],

  init() {
    this.el = $('gridview');
    this.el.innerHTML = '<div id="gridbox"><table id="grid"></table></div>';
    $('grid').addEventListener('click', (ev) => {
      const b = ev.target.closest('button[data-o]');
      if (b) tapCrosspoint(Number(b.dataset.o), Number(b.dataset.i), b.parentElement);
    });
    registerView(this);
  },

  build() {
    const s = app.state;
    const table = $('grid');
    table.textContent = '';
    this.cells = [];
    this.rows = [];
    const head = table.createTHead().insertRow();
    const corner = document.createElement('th');
    corner.className = 'corner';
    corner.innerHTML = '<span></span>';
    corner.firstChild.textContent = tx('corner');
    head.appendChild(corner);
    for (let i = 0; i <= s.inPorts; i++) {
      const th = document.createElement('th');
      const span = document.createElement('span');
      span.textContent = inName(i);
      th.title = span.textContent;
      th.appendChild(span);
      head.appendChild(th);
    }
    const body = table.createTBody();
    for (let o = 1; o <= s.outPorts; o++) {
      const tr = body.insertRow();
      const th = document.createElement('th');
      th.textContent = outName(o);
      th.title = th.textContent;
      tr.appendChild(th);
      const row = [];
      for (let i = 0; i <= s.inPorts; i++) {
        const td = tr.insertCell();
        const b = document.createElement('button');
        b.type = 'button';
        b.dataset.o = o;
        b.dataset.i = i;
        b.setAttribute('aria-label', `${outName(o)} ← ${inName(i)}`);
        td.appendChild(b);
        row.push(td);
      }
      this.cells.push(row);
      this.rows.push(tr);
    }
  },

  render() {
    if (this.rev !== app.layoutRev) {
      this.rev = app.layoutRev;
      this.build();
    }
    const s = app.state;
    for (let o = 1; o <= s.outPorts; o++) {
      const row = this.cells[o - 1];
      const lit = routeOf(o);
      for (let i = 0; i < row.length; i++) {
        row[i].classList.toggle('on', i === lit);
        row[i].classList.toggle('armed', app.armed.get(o) === i);
      }
      const locked = isLocked(o);
      const tr = this.rows[o - 1];
      tr.classList.toggle('locked', locked);
      tr.firstChild.title = locked ? `${outName(o)} (${tx('locked')})` : outName(o);
    }
  }
};

GridView.init();
