'use strict';
// Destination, then source: the list of outputs with their current source (favourites pinned at
// the top, a search by name or number); a tap on one opens the list of its inputs, a tap on an
// input switches it (or arms it in take mode) and comes back to the outputs, where the row shows
// the new source as pending until the state says the switcher has it. The rows are built once per
// layout; a state only changes their texts and attributes.

addTexts({
  en: {
    listOutputs: 'Outputs', searchOutputs: 'Search outputs: name or number',
    searchInputs: 'Search sources: name or number', favourite: 'Favourite',
    back: 'Back', now: 'Now: {0}', offHead: 'No source', noMatch: 'Nothing matches.',
    notYet: '{0} does not show {1} yet.'
  },
  'zh-Hans': {
    listOutputs: '输出', searchOutputs: '搜索输出：名称或编号',
    searchInputs: '搜索信号源：名称或编号', favourite: '收藏',
    back: '返回', now: '当前：{0}', offHead: '无信号源', noMatch: '没有匹配项。',
    notYet: '{0} 尚未显示 {1}。'
  },
  'zh-Hant': {
    listOutputs: '輸出', searchOutputs: '搜尋輸出：名稱或編號',
    searchInputs: '搜尋訊號來源：名稱或編號', favourite: '我的最愛',
    back: '返回', now: '目前：{0}', offHead: '無訊號來源', noMatch: '沒有符合的項目。',
    notYet: '{0} 尚未顯示 {1}。'
  }
});

// (Everything of the view sits in its object: the page's scripts share one global scope.)
const ListView = {
  id: 'list',
  el: null,
  rev: -1,
  rows: [],     // per output (index o - 1): { li, star, num, name, src, next, key }
  items: [],    // per input (index i, 0 = Off): { li, key }; key: the name as searched
  shown: [],    // per output: what the row shows, to touch the DOM only on a change
  favs: new Set(),
  pending: new Map(), // output -> input sent, until the state shows it
  pendingTimers: new Map(),
  o: 0,         // the output whose inputs are shown; 0: the outputs are shown
  outScroll: 0,

  init() {
    this.el = $('listview');
    this.el.innerHTML =
      '<div id="listtabs" role="tablist">' +
      '<button type="button" role="tab" data-tab="outputs" aria-selected="true"></button>' +
      '<button type="button" role="tab" data-tab="presets" aria-selected="false"></button></div>' +
      '<div id="outpane" class="pane">' +
      '<div class="listhead"><input id="outsearch" type="search" autocomplete="off" ' +
      'enterkeyhint="go"></div>' +
      '<ul id="outlist"></ul><p id="out-none" class="none" hidden></p></div>' +
      '<div id="inpane" class="pane" hidden>' +
      '<div class="listhead"><div class="inhead"><button id="inback" type="button"></button>' +
      '<div class="intitle"><h2 id="intitle"></h2><span id="innow"></span></div></div>' +
      '<input id="insearch" type="search" autocomplete="off" enterkeyhint="go"></div>' +
      '<ul id="inlist"></ul><p id="in-none" class="none" hidden></p></div>';
    try {
      const stored = JSON.parse(localStorage.getItem('vududoro.favourites') || '[]');
      if (Array.isArray(stored)) this.favs = new Set(stored.filter(Number.isInteger));
    } catch (e) { /* a damaged entry: no favourites */ }

    $('listtabs').addEventListener('click', (ev) => {
      const b = ev.target.closest('button[data-tab]');
      if (b) this.showTab(b.dataset.tab);
    });
    $('outlist').addEventListener('click', (ev) => {
      const li = ev.target.closest('li[data-o]');
      if (!li) return;
      const o = Number(li.dataset.o);
      if (ev.target.closest('.star')) this.toggleFavourite(o);
      else this.pickOutput(o);
    });
    $('inlist').addEventListener('click', (ev) => {
      const li = ev.target.closest('li[data-i]');
      if (li) this.pickInput(Number(li.dataset.i), li);
    });
    $('inback').addEventListener('click', () => this.closeInputs());
    $('outsearch').addEventListener('input', () => this.filterOutputs());
    $('insearch').addEventListener('input', () => this.filterInputs());
    // Enter takes the only match. (Stopped here: in take mode Enter on the page means Take.)
    $('outsearch').addEventListener('keydown', (ev) => {
      if (ev.key !== 'Enter') return;
      ev.preventDefault();
      ev.stopPropagation();
      const visible = this.rows.filter((r) => !r.li.hidden);
      if (visible.length === 1) this.pickOutput(Number(visible[0].li.dataset.o));
    });
    $('insearch').addEventListener('keydown', (ev) => {
      if (ev.key !== 'Enter') return;
      ev.preventDefault();
      ev.stopPropagation();
      const visible = this.items.filter((it, i) => i > 0 && !it.li.hidden);
      if (visible.length === 1) this.pickInput(Number(visible[0].li.dataset.i), visible[0].li);
    });
    // The browser's Back closes the inputs as the page's own back button does.
    window.addEventListener('popstate', () => {
      if (this.o && !this.inHistory()) this.showOutputs();
    });
    if (this.inHistory()) history.replaceState(null, ''); // a reload starts on the outputs
    registerView(this);
  },

  // The words of a search, and whether a port (its number and name as searched) has all of
  // them: a word matches a part of the name or the start of the number.
  words(text) {
    return text.normalize('NFKC').toLowerCase().split(/\s+/).filter(Boolean);
  },

  matches(words, number, key) {
    const n = String(number);
    return words.every((w) => n.startsWith(w) || key.includes(w));
  },

  escape(text) {
    return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
  },

  inHistory() {
    return !!(history.state && history.state.vududoroInputs);
  },

  showTab(tab) {
    const presets = tab === 'presets';
    this.el.classList.toggle('show-presets', presets);
    this.el.querySelectorAll('#listtabs button').forEach((b) => {
      b.setAttribute('aria-selected', String(b.dataset.tab === tab));
    });
    if (presets && this.o) this.closeInputs();
    const main = this.el.closest('main');
    if (main) main.scrollTop = 0;
  },

  // --- Building (once per layout) ----------------------------------------------------------

  build() {
    const s = app.state;
    $('outsearch').placeholder = tx('searchOutputs');
    $('outsearch').setAttribute('aria-label', tx('searchOutputs'));
    $('insearch').placeholder = tx('searchInputs');
    $('insearch').setAttribute('aria-label', tx('searchInputs'));
    $('inback').textContent = '‹ ' + tx('back');
    $('out-none').textContent = tx('noMatch');
    $('in-none').textContent = tx('noMatch');
    this.el.querySelector('[data-tab="outputs"]').textContent = tx('listOutputs');
    this.el.querySelector('[data-tab="presets"]').textContent = tx('presets');

    // As one text each: the parser makes the 128 rows faster than node by node.
    const outHtml = [];
    for (let o = 1; o <= s.outPorts; o++) {
      const name = outName(o);
      outHtml.push(`<li data-o="${o}"><button type="button" class="star" aria-pressed="false" ` +
        `aria-label="${this.escape(tx('favourite') + ': ' + name)}">☆</button>` +
        '<button type="button" class="pick">' +
        `<span class="num">${name === String(o) ? '' : o}</span>` + // an unnamed port: once
        `<span class="oname">${this.escape(name)}</span><span class="src"></span>` +
        '<span class="next"></span></button></li>');
    }
    const outList = $('outlist');
    outList.innerHTML = outHtml.join('');
    this.rows = [...outList.children].map((li, k) => {
      const [star, pick] = li.children;
      const [num, name, src, next] = pick.children;
      const key = outName(k + 1).normalize('NFKC').toLowerCase();
      return { li, star, num, name, src, next, key };
    });
    this.shown = this.rows.map(() => ({}));

    const item = (i) => {
      const name = i === 0 ? tx('noInput') : inName(i);
      const num = i === 0 || name === String(i) ? '' : i;
      return `<li data-i="${i}"${i === 0 ? ' class="off"' : ''}><button type="button">` +
        `<span class="num">${num}</span><span class="iname">${this.escape(name)}</span>` +
        '</button></li>';
    };
    const inHtml = [];
    for (let i = 1; i <= s.inPorts; i++) inHtml.push(item(i));
    // Off comes last, apart from the sources: it blanks the output and is asked first.
    inHtml.push(`<li class="offhead" role="presentation">${this.escape(tx('offHead'))}</li>`,
      item(0));
    const inList = $('inlist');
    inList.innerHTML = inHtml.join('');
    this.items = [];
    for (const li of inList.querySelectorAll('li[data-i]')) {
      const i = Number(li.dataset.i);
      const key = li.querySelector('.iname').textContent.normalize('NFKC').toLowerCase();
      this.items[i] = { li, key };
    }

    this.order();
    this.filterOutputs();
    this.filterInputs();
    if (this.o > s.outPorts) this.showOutputs();
    requestAnimationFrame(() => this.noteHeadHeight()); // once the texts are laid out
  },

  // Favourites first, then the others, each in the order of their numbers.
  order() {
    const list = $('outlist');
    const favs = this.rows.filter((r, k) => this.favs.has(k + 1));
    const rest = this.rows.filter((r, k) => !this.favs.has(k + 1));
    for (const r of favs.concat(rest)) list.appendChild(r.li);
    this.rows.forEach((r, k) => {
      const fav = this.favs.has(k + 1);
      r.li.classList.toggle('fav', fav);
      r.li.classList.toggle('lastfav', fav && r === favs[favs.length - 1]);
      r.star.textContent = fav ? '★' : '☆';
      r.star.setAttribute('aria-pressed', String(fav));
    });
  },

  toggleFavourite(o) {
    if (this.favs.has(o)) this.favs.delete(o);
    else this.favs.add(o);
    const favs = [...this.favs].sort((a, b) => a - b);
    localStorage.setItem('vududoro.favourites', JSON.stringify(favs));
    this.order();
  },

  filterOutputs() {
    const words = this.words($('outsearch').value);
    let any = false;
    this.rows.forEach((r, k) => {
      const show = this.matches(words, k + 1, r.key);
      if (r.li.hidden === show) r.li.hidden = !show;
      any = any || show;
    });
    $('out-none').hidden = any || !this.rows.length;
  },

  filterInputs() {
    const words = this.words($('insearch').value);
    let any = false;
    for (let i = 1; i < this.items.length; i++) {
      const it = this.items[i];
      const show = this.matches(words, i, it.key);
      if (it.li.hidden === show) it.li.hidden = !show;
      any = any || show;
    }
    $('in-none').hidden = any || this.items.length <= 1;
  },

  // --- Drawing the state -------------------------------------------------------------------

  render() {
    if (this.rev !== app.layoutRev) {
      this.rev = app.layoutRev;
      this.build();
    }
    const s = app.state;
    for (let o = 1; o <= s.outPorts; o++) {
      const r = this.rows[o - 1];
      const was = this.shown[o - 1];
      const input = routeOf(o);
      if (this.pending.get(o) === input) this.clearPending(o);
      const locked = isLocked(o);
      const armed = app.armed.has(o) ? app.armed.get(o) : -1;
      const waiting = this.pending.has(o) ? this.pending.get(o) : -1;
      if (was.input !== input) {
        r.li.setAttribute('data-input', String(input));
        r.src.textContent = inName(input);
      }
      if (was.locked !== locked) {
        r.li.classList.toggle('locked', locked);
        r.li.setAttribute('aria-disabled', String(locked));
      }
      if (was.armed !== armed || was.waiting !== waiting) {
        const next = armed >= 0 ? armed : waiting;
        r.li.classList.toggle('armed', armed >= 0);
        r.li.classList.toggle('pending', armed < 0 && waiting >= 0);
        r.next.textContent = next >= 0 ? '→ ' + inName(next) : '';
      }
      this.shown[o - 1] = { input, locked, armed, waiting };
    }
    if (this.o) this.renderInputs();
  },

  renderInputs() {
    const o = this.o;
    const input = routeOf(o);
    const armed = app.armed.has(o) ? app.armed.get(o) : -1;
    this.items.forEach((it, i) => {
      it.li.classList.toggle('on', i === input);
      it.li.classList.toggle('armed', i === armed);
      if (i === input) it.li.setAttribute('aria-current', 'true');
      else it.li.removeAttribute('aria-current');
    });
    $('intitle').textContent = outName(o) === String(o) ? String(o) : `${o} · ${outName(o)}`;
    $('innow').textContent = (isLocked(o) ? '🔒 ' + tx('locked') + ' · ' : '') +
      fmt('now', inName(input));
    $('inpane').classList.toggle('locked', isLocked(o));
  },

  // --- Taps ----------------------------------------------------------------------------------

  pickOutput(o) {
    if (isLocked(o)) {
      toast(lockedText(o)); // nothing of a locked output is switched from here
      return;
    }
    const main = this.el.closest('main');
    this.outScroll = main ? main.scrollTop : 0;
    this.o = o;
    $('insearch').value = '';
    this.filterInputs();
    $('outpane').hidden = true;
    $('listtabs').hidden = true;
    $('inpane').hidden = false;
    this.renderInputs();
    this.noteHeadHeight();
    if (main) main.scrollTop = 0;
    $('inback').focus({ preventScroll: true }); // the keyboard's place follows the page
    if (!this.inHistory()) history.pushState({ vududoroInputs: o }, '');
  },

  async pickInput(input, li) {
    const o = this.o;
    if (!o) return;
    const arming = !!app.state.takeMode;
    const done = await tapCrosspoint(o, input, li);
    if (!done) return;
    // Sent: the row waits for the state to show it (unless it already does); armed: the row
    // shows what is armed.
    if (!arming && routeOf(o) !== input) this.setPending(o, input);
    if (this.o === o) this.closeInputs();
    if (app.view === this.id) renderView();
  },

  setPending(o, input) {
    this.clearPending(o);
    this.pending.set(o, input);
    const timer = setTimeout(() => {
      if (this.pending.get(o) !== input || this.pendingTimers.get(o) !== timer) return;
      this.clearPending(o);
      toast(fmt('notYet', outName(o), inName(input)));
      if (app.view === this.id) renderView();
    }, 5000);
    this.pendingTimers.set(o, timer);
  },

  clearPending(o) {
    clearTimeout(this.pendingTimers.get(o));
    this.pendingTimers.delete(o);
    this.pending.delete(o);
  },

  // A row scrolled into view (by the page, the keyboard's focus or a search) stops below the
  // sticky head of its list, not under it.
  noteHeadHeight() {
    const head = (this.o ? $('inpane') : $('outpane')).querySelector('.listhead');
    this.el.style.setProperty('--headh', head.offsetHeight + 'px');
  },

  closeInputs() {
    if (this.inHistory()) history.back(); // popstate shows the outputs
    else this.showOutputs();
  },

  showOutputs() {
    const o = this.o;
    this.o = 0;
    $('inpane').hidden = true;
    $('outpane').hidden = false;
    $('listtabs').hidden = false;
    this.noteHeadHeight();
    const main = this.el.closest('main');
    if (main) main.scrollTop = this.outScroll;
    const row = o && this.rows[o - 1];
    if (row && !row.li.hidden && !this.el.hidden) {
      row.li.scrollIntoView({ block: 'nearest' });
      row.name.parentElement.focus({ preventScroll: true });
    }
  }
};

ListView.init();
