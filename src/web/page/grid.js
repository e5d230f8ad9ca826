'use strict';
// The crosspoint grid: outputs as rows, inputs as columns, Off last and set apart. Only the cells
// in view exist (128 x 129 buttons would take seconds to lay out on a phone): a scroll box holds
// a sizer as large as the whole grid, the labels stick to its top and left edges, and the cells
// in view (and a small margin) are placed absolutely inside it, re-drawn on scroll and resize.

addTexts({
  en: {
    corner: 'Outputs ↓ / Inputs →', gridFind: 'Find output or input', gridOutput: 'Output',
    gridInput: 'Input', gridNoMatch: 'No match', zoomIn: 'Larger cells', zoomOut: 'Smaller cells',
    zoomFit: 'Fit', zoomFitTitle: 'Fit the grid to the screen',
    armedAway: 'Armed crosspoints out of view: {0}'
  },
  'zh-Hans': {
    corner: '输出 ↓ / 输入 →', gridFind: '查找输出或输入', gridOutput: '输出',
    gridInput: '输入', gridNoMatch: '无匹配项', zoomIn: '放大格子', zoomOut: '缩小格子',
    zoomFit: '全部显示', zoomFitTitle: '缩放矩阵以适应屏幕',
    armedAway: '视野外已预选的交叉点：{0}'
  },
  'zh-Hant': {
    corner: '輸出 ↓ / 輸入 →', gridFind: '搜尋輸出或輸入', gridOutput: '輸出',
    gridInput: '輸入', gridNoMatch: '沒有相符項目', zoomIn: '放大格子', zoomOut: '縮小格子',
    zoomFit: '全部顯示', zoomFitTitle: '縮放矩陣以符合螢幕',
    armedAway: '畫面外已預選的交叉點：{0}'
  }
});

// The elements of one kind for the keys in view. Those that left the view are reused for those
// that came in, so a scroll moves a few elements instead of making new ones.
class GridSlots {
  constructor(parent, make) {
    this.parent = parent;
    this.make = make;
    this.live = new Map(); // key -> element
  }

  // Keeps exactly `keys`; `assign(el, key)` dresses an element given a new key.
  update(keys, assign) {
    const want = new Set(keys);
    const free = [];
    for (const [key, el] of this.live) {
      if (!want.has(key)) {
        // The focused one goes (a key press on it must not reach the crosspoint it would be
        // dressed as next).
        if (el === document.activeElement) el.remove();
        else free.push(el);
        this.live.delete(key);
      }
    }
    for (const key of keys) {
      if (this.live.has(key)) continue;
      const el = free.pop() || this.parent.appendChild(this.make());
      this.live.set(key, el);
      assign(el, key);
    }
    for (const el of free) el.remove();
  }

  clear() {
    for (const el of this.live.values()) el.remove();
    this.live.clear();
  }
}

const GRID_ZOOM_KEY = 'vududoro.gridZoom';
const GRID_ZOOM_MIN = 0.45;
const GRID_ZOOM_MAX = 1.8;
const GRID_ZOOM_STEP = 1.25;
const GRID_OFF_GAP = 12; // the space between the last input and Off
const GRID_MARGIN = 2; // cells drawn beyond the visible ones, each way
const GRID_LONG_PRESS_MS = 500;
const GRID_PRESS_SLOP = 10; // px a finger may move and still be pressing

const GridView = {
  id: 'grid',
  el: null,
  rev: -1,
  zoom: 1,
  geo: null, // sizes of the current layout: see measure()
  frame: 0,
  press: null, // a touch that may become a long-press
  pressed: false, // a long-press just showed its popup: its click does not switch
  pinch: null,
  highlight: null, // { kind: 'o' | 'i', n } shown briefly after a search
  found: [], // the search's matches, as listed

  init() {
    this.el = $('gridview');
    this.el.innerHTML =
      '<div id="gridtools" role="toolbar">' +
      '<div class="g-find"><input id="grid-search" type="search" autocomplete="off" ' +
      'enterkeyhint="go" spellcheck="false"><ul id="grid-found" role="listbox" hidden></ul></div>' +
      '<button id="grid-zoom-out" type="button">−</button>' +
      '<button id="grid-zoom-in" type="button">+</button>' +
      '<button id="grid-zoom-fit" type="button"></button></div>' +
      '<div id="gridwrap"><div id="gridbox"><div id="grid">' +
      '<div class="g-head"><div class="g-corner"><span></span></div></div>' +
      '<div class="g-side"></div><div class="g-cells"></div></div></div>' +
      '<button type="button" class="g-mark" data-dir="up" hidden></button>' +
      '<button type="button" class="g-mark" data-dir="down" hidden></button>' +
      '<button type="button" class="g-mark" data-dir="left" hidden></button>' +
      '<button type="button" class="g-mark" data-dir="right" hidden></button></div>' +
      '<div id="grid-tip" role="tooltip" hidden></div>';
    this.box = $('gridbox');
    this.grid = $('grid');
    this.head = this.grid.querySelector('.g-head');
    this.side = this.grid.querySelector('.g-side');
    this.cellLayer = this.grid.querySelector('.g-cells');
    this.cells = new GridSlots(this.cellLayer, () => {
      const b = document.createElement('button');
      b.type = 'button';
      return b;
    });
    this.cols = new GridSlots(this.head, () => {
      const d = document.createElement('div');
      d.className = 'g-col';
      d.appendChild(document.createElement('span'));
      return d;
    });
    this.rows = new GridSlots(this.side, () => {
      const d = document.createElement('div');
      d.className = 'g-row';
      return d;
    });
    const stored = Number(localStorage.getItem(GRID_ZOOM_KEY));
    this.zoom = stored >= GRID_ZOOM_MIN && stored <= GRID_ZOOM_MAX ? stored : 1;

    this.grid.addEventListener('click', (ev) => this.onClick(ev));
    this.grid.addEventListener('keydown', (ev) => this.onKey(ev));
    this.box.addEventListener('scroll', () => {
      this.hideTip();
      this.schedule();
    }, { passive: true });
    new ResizeObserver(() => this.onResize()).observe(this.box);
    this.box.addEventListener('pointerdown', (ev) => this.onPointerDown(ev));
    this.box.addEventListener('pointermove', (ev) => this.onPointerMove(ev));
    for (const type of ['pointerup', 'pointercancel', 'pointerleave'])
      this.box.addEventListener(type, () => this.endPress());
    this.box.addEventListener('contextmenu', (ev) => {
      if (this.pressed || this.press) ev.preventDefault();
    });
    this.box.addEventListener('touchstart', (ev) => this.onTouchStart(ev), { passive: false });
    this.box.addEventListener('touchmove', (ev) => this.onTouchMove(ev), { passive: false });
    this.box.addEventListener('touchend', (ev) => this.onTouchEnd(ev));
    this.box.addEventListener('touchcancel', (ev) => this.onTouchEnd(ev));
    this.box.addEventListener('wheel', (ev) => this.onWheel(ev), { passive: false });
    document.addEventListener('pointerdown', (ev) => {
      if (!ev.target.closest('#grid-tip')) this.hideTip();
      if (!ev.target.closest('.g-find')) this.closeFound();
    });

    $('grid-zoom-out').addEventListener('click', () => this.zoomBy(1 / GRID_ZOOM_STEP));
    $('grid-zoom-in').addEventListener('click', () => this.zoomBy(GRID_ZOOM_STEP));
    $('grid-zoom-fit').addEventListener('click', () => this.zoomFit());
    const search = $('grid-search');
    search.addEventListener('input', () => this.find(search.value));
    search.addEventListener('focus', () => this.find(search.value));
    search.addEventListener('keydown', (ev) => {
      // Enter and Escape belong to the search here, not to take mode's Take and Cancel.
      if (ev.key === 'Enter') {
        ev.preventDefault();
        ev.stopPropagation();
        if (this.found.length) this.goTo(this.found[0].kind, this.found[0].n);
      } else if (ev.key === 'Escape') {
        ev.preventDefault();
        ev.stopPropagation();
        this.closeFound();
      }
    });
    $('grid-found').addEventListener('click', (ev) => {
      const b = ev.target.closest('button[data-kind]');
      if (b) this.goTo(b.dataset.kind, Number(b.dataset.n));
    });
    this.el.querySelectorAll('.g-mark').forEach((m) => {
      m.addEventListener('click', () => this.showArmed(m.dataset.dir));
    });
    registerView(this);
  },

  // --- Geometry -------------------------------------------------------------------------------

  // Sizes from the style sheet (they follow the screen width) and the zoom.
  measure() {
    const s = app.state;
    const css = getComputedStyle(document.documentElement);
    const px = (name, fallback) => parseFloat(css.getPropertyValue(name)) || fallback;
    const baseW = px('--cellw', 46);
    const baseH = px('--cellh', 44);
    const cw = Math.max(18, Math.round(baseW * this.zoom));
    const ch = Math.max(18, Math.round(baseH * this.zoom));
    this.geo = {
      ins: s.inPorts, outs: s.outPorts, baseW, baseH, cw, ch,
      labelW: px('--labelw', 112), headH: px('--headh', 92),
      cellsW: (s.inPorts + 1) * cw + GRID_OFF_GAP, cellsH: s.outPorts * ch
    };
  },

  // Left edge of input i's column in the cell area (Off, input 0, after the gap).
  colX(i) {
    const g = this.geo;
    return i === 0 ? g.ins * g.cw + GRID_OFF_GAP : (i - 1) * g.cw;
  },

  rowY(o) {
    return (o - 1) * this.geo.ch;
  },

  // The part of the cell area in view: { x, y, w, h } in cell-area pixels.
  view() {
    const g = this.geo;
    return {
      x: this.box.scrollLeft, y: this.box.scrollTop,
      w: Math.max(0, this.box.clientWidth - g.labelW),
      h: Math.max(0, this.box.clientHeight - g.headH)
    };
  },

  layout() {
    const g = this.geo;
    this.grid.style.setProperty('--cw', g.cw + 'px');
    this.grid.style.setProperty('--ch', g.ch + 'px');
    this.grid.style.width = g.labelW + g.cellsW + 'px';
    this.grid.style.height = g.headH + g.cellsH + 'px';
    this.side.style.height = g.cellsH + 'px';
    // As tall as the grid when it fits; the view's flex box shrinks it to the room there is.
    $('gridwrap').style.setProperty('--gridh', g.headH + g.cellsH + 2 + 'px');
    $('grid-zoom-out').disabled = this.zoom <= GRID_ZOOM_MIN + 1e-6;
    $('grid-zoom-in').disabled = this.zoom >= GRID_ZOOM_MAX - 1e-6;
  },

  // --- Drawing -------------------------------------------------------------------------------

  build() {
    this.cells.clear();
    this.cols.clear();
    this.rows.clear();
    this.head.querySelector('.g-corner span').textContent = tx('corner');
    const search = $('grid-search');
    search.placeholder = tx('gridFind');
    search.setAttribute('aria-label', tx('gridFind'));
    $('grid-zoom-out').title = tx('zoomOut');
    $('grid-zoom-out').setAttribute('aria-label', tx('zoomOut'));
    $('grid-zoom-in').title = tx('zoomIn');
    $('grid-zoom-in').setAttribute('aria-label', tx('zoomIn'));
    $('grid-zoom-fit').textContent = tx('zoomFit');
    $('grid-zoom-fit').title = tx('zoomFitTitle');
    this.measure();
    this.layout();
    this.closeFound();
  },

  render() {
    if (this.rev !== app.layoutRev || !this.geo) {
      this.rev = app.layoutRev;
      this.build();
    }
    this.draw();
  },

  schedule() {
    if (this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      if (!this.el.hidden && app.state && this.geo) this.draw();
    });
  },

  onResize() {
    if (this.el.hidden || !app.state || !this.geo) return;
    const css = getComputedStyle(document.documentElement);
    const g = this.geo;
    // A new screen width may bring other base sizes (the style sheet's media queries).
    if (parseFloat(css.getPropertyValue('--cellw')) !== g.baseW ||
        parseFloat(css.getPropertyValue('--labelw')) !== g.labelW ||
        parseFloat(css.getPropertyValue('--headh')) !== g.headH) {
      this.rezoom(this.zoom);
      return;
    }
    this.schedule();
  },

  // Places the labels and cells in view, then paints them.
  draw() {
    const g = this.geo;
    const v = this.view();
    const o0 = Math.max(1, Math.floor(v.y / g.ch) + 1 - GRID_MARGIN);
    const o1 = Math.min(g.outs, Math.ceil((v.y + v.h) / g.ch) + GRID_MARGIN);
    const c0 = Math.max(0, Math.floor(v.x / g.cw) - GRID_MARGIN);
    const c1 = Math.min(g.ins, Math.ceil((v.x + v.w) / g.cw) + GRID_MARGIN);
    const inputs = [];
    for (let c = c0; c <= c1; c++) inputs.push(c < g.ins ? c + 1 : 0);
    // Off is drawn whenever its column is in view, the gap before it included.
    if (c1 < g.ins && this.colX(0) < v.x + v.w) inputs.push(0);
    const outputs = [];
    for (let o = o0; o <= o1; o++) outputs.push(o);

    this.cols.update(inputs, (d, i) => {
      d.dataset.col = i;
      d.classList.toggle('off', i === 0);
      d.style.left = g.labelW + this.colX(i) + 'px';
      d.firstChild.textContent = inName(i);
      d.title = inName(i);
    });
    this.rows.update(outputs, (d, o) => {
      d.dataset.row = o;
      d.style.top = this.rowY(o) + 'px';
      d.textContent = outName(o);
    });
    const keys = [];
    for (const o of outputs) for (const i of inputs) keys.push(o * 256 + i);
    this.cells.update(keys, (b, key) => {
      const o = key >> 8;
      const i = key & 255;
      b.dataset.o = o;
      b.dataset.i = i;
      b.className = i === 0 ? 'off' : '';
      // left and top, not a transform: a transform per cell doubles the style work of a draw.
      b.style.left = this.colX(i) + 'px';
      b.style.top = this.rowY(o) + 'px';
      const name = `${outName(o)} ← ${inName(i)}`;
      b.title = name;
      b.setAttribute('aria-label', name);
    });
    this.paint(v);
  },

  // Routes, locks, armed crosspoints and the search's highlight on what is drawn; `v` is the
  // view when the caller has it (asking again would lay out the new cells at once).
  paint(v) {
    const hl = this.highlight;
    for (const [o, d] of this.rows.live) {
      const locked = isLocked(o);
      d.classList.toggle('locked', locked);
      d.classList.toggle('hl', !!hl && hl.kind === 'o' && hl.n === o);
      d.title = locked ? `${outName(o)} (${tx('locked')})` : outName(o);
    }
    for (const [i, d] of this.cols.live)
      d.classList.toggle('hl', !!hl && hl.kind === 'i' && hl.n === i);
    let o = 0;
    let lit = -1;
    let locked = false;
    let armed;
    for (const [key, b] of this.cells.live) {
      const i = key & 255;
      if (key >> 8 !== o) {
        o = key >> 8;
        lit = routeOf(o);
        locked = isLocked(o);
        armed = app.armed.get(o);
      }
      b.classList.toggle('on', i === lit);
      b.classList.toggle('armed', armed === i);
      b.classList.toggle('locked', locked);
      b.classList.toggle('hl', !!hl && (hl.kind === 'o' ? hl.n === o : hl.n === i));
    }
    this.markArmed(v || this.view());
  },

  // In take mode, a marker at each edge beyond which armed crosspoints lie out of view.
  markArmed(v) {
    const g = this.geo;
    const away = { up: [], down: [], left: [], right: [] };
    const on = !!app.state.takeMode;
    if (on) {
      for (const [o, i] of app.armed) {
        const x = this.colX(i);
        const y = this.rowY(o);
        if (y + g.ch <= v.y) away.up.push(o);
        else if (y >= v.y + v.h) away.down.push(o);
        if (x + g.cw <= v.x) away.left.push(o);
        else if (x >= v.x + v.w) away.right.push(o);
      }
    }
    const arrows = { up: '▲', down: '▼', left: '◀', right: '▶' };
    this.el.querySelectorAll('.g-mark').forEach((m) => {
      const list = away[m.dataset.dir];
      m.hidden = !list.length;
      if (!list.length) return;
      m.textContent = `${arrows[m.dataset.dir]} ${list.length}`;
      const label = fmt('armedAway', list.map((out) => outName(out)).join(', '));
      m.title = label;
      m.setAttribute('aria-label', label);
    });
  },

  // Scrolls to the first armed crosspoint that lies beyond the edge `dir`.
  showArmed(dir) {
    const g = this.geo;
    const v = this.view();
    for (const [o, i] of app.armed) {
      const x = this.colX(i);
      const y = this.rowY(o);
      const beyond = { up: y + g.ch <= v.y, down: y >= v.y + v.h,
        left: x + g.cw <= v.x, right: x >= v.x + v.w }[dir];
      if (beyond) {
        this.scrollToCell(o, i);
        return;
      }
    }
  },

  scrollToCell(o, i) {
    const g = this.geo;
    const v = this.view();
    if (o) this.box.scrollTop = this.rowY(o) - (v.h - g.ch) / 2;
    if (i !== undefined && i !== null) this.box.scrollLeft = this.colX(i) - (v.w - g.cw) / 2;
    this.draw();
  },

  // --- Taps and presses ----------------------------------------------------------------------

  onClick(ev) {
    const b = ev.target.closest('button[data-o]');
    if (!b) return;
    if (this.pressed) {
      // The click that ends a long-press only showed the name.
      this.pressed = false;
      return;
    }
    tapCrosspoint(Number(b.dataset.o), Number(b.dataset.i), b);
  },

  // Arrow keys move the focus from cell to cell, scrolling the grid as little as needed.
  onKey(ev) {
    const b = ev.target.closest('button[data-o]');
    const step =
      { ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0] }[ev.key];
    if (!b || !step || ev.altKey || ev.ctrlKey || ev.metaKey) return;
    ev.preventDefault();
    const g = this.geo;
    const o = Math.min(g.outs, Math.max(1, Number(b.dataset.o) + step[0]));
    const i0 = Number(b.dataset.i);
    const c = Math.min(g.ins, Math.max(0, (i0 === 0 ? g.ins : i0 - 1) + step[1]));
    const i = c < g.ins ? c + 1 : 0;
    const v = this.view();
    const x = this.colX(i);
    const y = this.rowY(o);
    if (x < v.x) this.box.scrollLeft = x;
    else if (x + g.cw > v.x + v.w) this.box.scrollLeft = x + g.cw - v.w;
    if (y < v.y) this.box.scrollTop = y;
    else if (y + g.ch > v.y + v.h) this.box.scrollTop = y + g.ch - v.h;
    this.draw();
    const next = this.cells.live.get(o * 256 + i);
    if (next) next.focus({ preventScroll: true });
  },

  onPointerDown(ev) {
    this.pressed = false;
    if (ev.pointerType === 'mouse' || this.pinch) return;
    const target = ev.target.closest('button[data-o], .g-row, .g-col');
    if (!target) return;
    this.endPress();
    this.press = {
      x: ev.clientX, y: ev.clientY, target,
      timer: setTimeout(() => {
        this.press = null;
        this.pressed = true;
        this.showTip(target, ev.clientX, ev.clientY);
      }, GRID_LONG_PRESS_MS)
    };
  },

  onPointerMove(ev) {
    const p = this.press;
    if (p && Math.hypot(ev.clientX - p.x, ev.clientY - p.y) > GRID_PRESS_SLOP) this.endPress();
  },

  endPress() {
    if (!this.press) return;
    clearTimeout(this.press.timer);
    this.press = null;
  },

  // The full name of a cell ("Output ← Input") or of a label, beside the finger.
  showTip(target, x, y) {
    let text;
    const d = target.dataset;
    if (d.o) text = `${outName(Number(d.o))} ← ${inName(Number(d.i))}`;
    else if (d.row) text = outName(Number(d.row));
    else text = inName(Number(d.col));
    const tip = $('grid-tip');
    tip.textContent = text;
    tip.hidden = false;
    const w = tip.offsetWidth;
    const h = tip.offsetHeight;
    tip.style.left = Math.max(4, Math.min(innerWidth - w - 4, x - w / 2)) + 'px';
    tip.style.top = (y - h - 24 >= 4 ? y - h - 24 : y + 24) + 'px';
    clearTimeout(this.tipTimer);
    this.tipTimer = setTimeout(() => this.hideTip(), 4000);
  },

  hideTip() {
    const tip = $('grid-tip');
    if (tip && !tip.hidden) tip.hidden = true;
  },

  // --- Zoom ----------------------------------------------------------------------------------

  // Sets the zoom and keeps the point (clientX, clientY) of the cell area where it was; the
  // middle of the view without a point.
  rezoom(zoom, clientX, clientY) {
    const z = Math.min(GRID_ZOOM_MAX, Math.max(GRID_ZOOM_MIN, zoom));
    const old = this.geo;
    const r = this.box.getBoundingClientRect();
    const v = this.view();
    const ax = clientX === undefined ? v.w / 2 : clientX - r.left - old.labelW;
    const ay = clientY === undefined ? v.h / 2 : clientY - r.top - old.headH;
    const fx = (v.x + ax) / old.cellsW;
    const fy = (v.y + ay) / old.cellsH;
    this.zoom = z;
    this.measure();
    this.layout();
    this.cells.clear();
    this.cols.clear();
    this.rows.clear();
    this.box.scrollLeft = fx * this.geo.cellsW - ax;
    this.box.scrollTop = fy * this.geo.cellsH - ay;
    this.draw();
  },

  saveZoom() {
    localStorage.setItem(GRID_ZOOM_KEY, String(Math.round(this.zoom * 1000) / 1000));
  },

  zoomBy(factor) {
    if (!this.geo) return;
    this.rezoom(this.zoom * factor);
    this.saveZoom();
  },

  // The zoom that shows the whole grid, as far as the smallest cells allow.
  zoomFit() {
    if (!this.geo) return;
    const g = this.geo;
    const w = this.box.clientWidth - g.labelW;
    const h = this.box.clientHeight - g.headH;
    const zw = (w - GRID_OFF_GAP) / ((g.ins + 1) * g.baseW);
    const zh = h / (g.outs * g.baseH);
    this.rezoom(Math.min(zw, zh, 1.25));
    this.box.scrollTo(0, 0);
    this.saveZoom();
  },

  onTouchStart(ev) {
    if (ev.touches.length !== 2) return;
    this.endPress();
    const [a, b] = ev.touches;
    const d0 = Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY) || 1;
    this.pinch = { d0, z0: this.zoom };
    if (ev.cancelable) ev.preventDefault();
  },

  onTouchMove(ev) {
    if (!this.pinch || ev.touches.length !== 2) return;
    if (ev.cancelable) ev.preventDefault();
    const [a, b] = ev.touches;
    const d = Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY);
    this.pinch.next = {
      zoom: this.pinch.z0 * d / this.pinch.d0,
      x: (a.clientX + b.clientX) / 2, y: (a.clientY + b.clientY) / 2
    };
    if (this.pinch.frame) return;
    this.pinch.frame = requestAnimationFrame(() => {
      const p = this.pinch;
      if (!p) return;
      p.frame = 0;
      if (Math.abs(p.next.zoom - this.zoom) > 0.01) this.rezoom(p.next.zoom, p.next.x, p.next.y);
    });
  },

  onTouchEnd(ev) {
    const p = this.pinch;
    if (!p || ev.touches.length >= 2) return;
    this.pinch = null;
    if (p.frame) {
      // The last move had not been drawn yet.
      cancelAnimationFrame(p.frame);
      this.rezoom(p.next.zoom, p.next.x, p.next.y);
    }
    this.pressed = true; // the fingers lifted off a pinch, not a tap
    this.saveZoom();
  },

  // Ctrl + wheel (and a touchpad's pinch, which arrives that way) zooms the grid, not the page.
  onWheel(ev) {
    if (!ev.ctrlKey || !this.geo) return;
    ev.preventDefault();
    this.rezoom(this.zoom * Math.exp(-ev.deltaY / 300), ev.clientX, ev.clientY);
    clearTimeout(this.wheelTimer);
    this.wheelTimer = setTimeout(() => this.saveZoom(), 300);
  },

  // --- Search --------------------------------------------------------------------------------

  // Outputs and inputs whose number or name matches `query`: numbers first, then names that
  // start with it, then names that hold it.
  matches(query) {
    const q = query.trim().toLowerCase();
    if (!q || !app.state) return [];
    const s = app.state;
    const ranked = [];
    const consider = (kind, n, name) => {
      const lower = name.toLowerCase();
      let rank = -1;
      if (String(n) === q) rank = 0;
      else if (lower.startsWith(q)) rank = 1;
      else if (lower.includes(q)) rank = 2;
      else if (String(n).startsWith(q)) rank = 3;
      if (rank >= 0) ranked.push({ kind, n, name, rank });
    };
    for (let o = 1; o <= s.outPorts; o++) consider('o', o, outName(o));
    for (let i = 1; i <= s.inPorts; i++) consider('i', i, inName(i));
    consider('i', 0, inName(0));
    ranked.sort((a, b) => a.rank - b.rank);
    return ranked.slice(0, 20);
  },

  find(query) {
    this.found = this.matches(query);
    const list = $('grid-found');
    list.textContent = '';
    if (!query.trim()) {
      list.hidden = true;
      return;
    }
    if (!this.found.length) {
      const li = document.createElement('li');
      li.className = 'none';
      li.textContent = tx('gridNoMatch');
      list.appendChild(li);
    }
    for (const m of this.found) {
      const li = document.createElement('li');
      li.setAttribute('role', 'option');
      const b = document.createElement('button');
      b.type = 'button';
      b.dataset.kind = m.kind;
      b.dataset.n = m.n;
      const what = document.createElement('small');
      what.textContent = `${tx(m.kind === 'o' ? 'gridOutput' : 'gridInput')} ${m.n}`;
      b.appendChild(what);
      if (m.name !== String(m.n)) b.append(' ', m.name);
      li.appendChild(b);
      list.appendChild(li);
    }
    list.hidden = false;
  },

  closeFound() {
    const list = $('grid-found');
    if (list) list.hidden = true;
  },

  // Brings output (kind 'o') or input ('i') n into view and highlights its row or column.
  goTo(kind, n) {
    this.closeFound();
    $('grid-search').blur();
    this.highlight = { kind, n };
    if (kind === 'o') this.scrollToCell(n, null);
    else this.scrollToCell(0, n);
    clearTimeout(this.highlightTimer);
    this.highlightTimer = setTimeout(() => {
      this.highlight = null;
      if (!this.el.hidden && this.geo) this.paint();
    }, 1800);
  }
};

GridView.init();
