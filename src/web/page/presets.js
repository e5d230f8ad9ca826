'use strict';
// The presets (salvos) of the open preset file: a list with a search by name. A tap asks first,
// naming what the preset switches; once run, the page watches the state that follows the
// switcher's answer for a few seconds and tells whether every route of the preset shows.

addTexts({
  en: {
    presets: 'Presets', noPresets: 'No presets in the open preset file.',
    searchPresets: 'Search presets', run: 'Run', presetAsk: 'Run this preset on the switcher?',
    presetConfirmed: '{0}: all {1} routes confirmed by the switcher.',
    presetMissing: '{0}: the switcher does not show the preset\'s source on {1}.',
    presetNoAnswer: '{0}: the switcher did not answer; the routes are not confirmed.',
    presetAnswered: '{0}: run; the page shows what the switcher reports.',
    andMore: '{0} more', noPresetMatch: 'No preset matches.'
  },
  'zh-Hans': {
    presets: '预设', noPresets: '打开的预设文件中没有预设。',
    searchPresets: '搜索预设', run: '执行', presetAsk: '在矩阵上执行此预设？',
    presetConfirmed: '{0}：矩阵已确认全部 {1} 个路由。',
    presetMissing: '{0}：矩阵上的 {1} 未显示预设的信号源。',
    presetNoAnswer: '{0}：矩阵没有应答，路由未确认。',
    presetAnswered: '{0}：已执行，页面显示矩阵报告的路由。',
    andMore: '另 {0} 个', noPresetMatch: '没有匹配的预设。'
  },
  'zh-Hant': {
    presets: '預設', noPresets: '開啟的預設檔案中沒有預設。',
    searchPresets: '搜尋預設', run: '執行', presetAsk: '要在切換器上執行此預設嗎？',
    presetConfirmed: '{0}：切換器已確認全部 {1} 個路由。',
    presetMissing: '{0}：切換器上的 {1} 未顯示預設的訊號來源。',
    presetNoAnswer: '{0}：切換器沒有回應，路由未確認。',
    presetAnswered: '{0}：已執行，頁面顯示切換器回報的路由。',
    andMore: '另 {0} 個', noPresetMatch: '沒有符合的預設。'
  }
});

const Presets = {
  // How long the page waits for the switcher's answer after a preset, and, where the state does
  // not count the switcher's replies, how long the state must stay still before it is read.
  readBackMs: 3000,
  quietMs: 800,
  el: null,
  key: '',
  buttons: [],
  states: 0,      // state messages seen, to tell whether any came after a preset
  watch: null,    // the preset being read back

  init() {
    this.el = $('presetbox');
    this.el.innerHTML = '<h2><span id="presets-title"></span> <small id="presetfile"></small></h2>' +
      '<input id="presetsearch" type="search" autocomplete="off" hidden>' +
      '<div id="presets"></div><p id="presets-none" class="none" hidden></p>';
    $('presets').addEventListener('click', (ev) => {
      const b = ev.target.closest('button[data-row]');
      if (b) this.run(Number(b.dataset.row), b);
    });
    $('presetsearch').addEventListener('input', () => this.filter());
    $('presetsearch').addEventListener('keydown', (ev) => {
      if (ev.key !== 'Enter') return;
      ev.preventDefault();
      ev.stopPropagation(); // Enter on the page means Take in take mode
      const visible = this.buttons.filter((b) => !b.hidden);
      if (visible.length === 1) visible[0].click();
    });
    onState(() => {
      this.states++;
      this.render();
      this.check(false);
    });
  },

  render() {
    const s = app.state;
    const key = JSON.stringify([app.lang, s.presets, s.presetFile]);
    if (key === this.key) return;
    this.key = key;
    $('presets-title').textContent = tx('presets');
    $('presetsearch').placeholder = tx('searchPresets');
    $('presetsearch').setAttribute('aria-label', tx('searchPresets'));
    $('presets-none').textContent = tx('noPresetMatch');
    const box = $('presets');
    box.textContent = '';
    this.buttons = [];
    $('presetfile').textContent = s.presetFile || '';
    const presets = s.presets || [];
    $('presetsearch').hidden = !presets.length;
    if (!presets.length) {
      const p = document.createElement('span');
      p.className = 'chip';
      p.textContent = tx('noPresets');
      box.appendChild(p);
      $('presets-none').hidden = true;
      return;
    }
    for (const p of presets) {
      const b = document.createElement('button');
      b.type = 'button';
      b.dataset.row = p.row;
      b.textContent = p.name || `#${p.row}`;
      b.dataset.key = b.textContent.normalize('NFKC').toLowerCase();
      box.appendChild(b);
      this.buttons.push(b);
    }
    this.filter();
  },

  filter() {
    const words = $('presetsearch').value.normalize('NFKC').toLowerCase().split(/\s+/)
      .filter(Boolean);
    let any = false;
    for (const b of this.buttons) {
      const show = words.every((w) => b.dataset.key.includes(w));
      b.hidden = !show;
      any = any || show;
    }
    $('presets-none').hidden = any || !this.buttons.length;
  },

  // What a preset switches, as the state names it: [[output, input], ...], or null when the
  // server does not say.
  routesOf(preset) {
    if (!Array.isArray(preset.routes)) return null;
    return preset.routes.filter((r) => Array.isArray(r) && r.length >= 2)
      .map((r) => [Number(r[0]), Number(r[1])]);
  },

  routeText(o, i) {
    const source = i === 0 ? tx('noInput') : inName(i);
    return `${outName(o)} ← ${source}` + (isLocked(o) ? ` (${tx('locked')})` : '');
  },

  async run(row, button) {
    const preset = (app.state.presets || []).find((p) => p.row === row);
    if (!preset) return;
    if (app.access !== 'full') {
      showLogin(tx('needCode'));
      return;
    }
    const name = preset.name || `#${row}`;
    const routes = this.routesOf(preset);
    const lines = routes && routes.length ? routes.map(([o, i]) => this.routeText(o, i))
      : [tx('presetAsk')];
    if (!await confirmDialog(name, lines, tx('run'), false)) return;
    const states = this.states;
    const replies = app.state.statusReplies;
    const r = await act('/api/preset', { row }, button);
    if (r.status !== 200) return; // act() told why
    this.finish(); // one read-back at a time: the newer preset is the one told
    this.watch = {
      name, routes: routes || [], states, replies,
      lastStateCount: this.states, lastState: performance.now(),
      timer: setTimeout(() => this.check(true), this.readBackMs)
    };
    this.check(false);
  },

  // The outputs of the preset whose state does not show the preset's input (a preset may switch
  // video, audio or both: either plane counts).
  missing(routes) {
    const s = app.state;
    return routes.filter(([o, i]) => s.video[o - 1] !== i && s.audio[o - 1] !== i)
      .map(([o]) => o);
  },

  // Reads the state back after a preset: told as soon as the switcher has answered and every
  // route shows; otherwise at the end of the wait, with what is missing.
  check(final) {
    const w = this.watch;
    if (!w) return;
    const now = performance.now();
    if (this.states !== w.lastStateCount) {
      w.lastStateCount = this.states;
      w.lastState = now;
    }
    const s = app.state;
    // A server that counts the switcher's status replies says whether one came; otherwise any
    // state after the preset is taken for the answer.
    const counted = typeof s.statusReplies === 'number' && typeof w.replies === 'number';
    const answered = counted ? s.statusReplies !== w.replies : this.states !== w.states;
    const missing = this.missing(w.routes);
    if (!final) {
      if (!answered || missing.length) return;
      if (!counted) {
        // The state that follows the commands themselves comes first; wait until it is still.
        clearTimeout(w.quiet);
        w.quiet = setTimeout(() => this.check(false), this.quietMs);
        if (now - w.lastState < this.quietMs) return;
      }
    }
    this.finish();
    if (!answered) toast(fmt('presetNoAnswer', w.name));
    else if (!w.routes.length) toast(fmt('presetAnswered', w.name));
    else if (!missing.length) toast(fmt('presetConfirmed', w.name, w.routes.length));
    else toast(fmt('presetMissing', w.name, this.names(missing)));
  },

  // Up to five output names, then how many more.
  names(outputs) {
    const shown = outputs.slice(0, 5).map(outName);
    if (outputs.length > 5) shown.push(fmt('andMore', outputs.length - 5));
    return shown.join(', ');
  },

  finish() {
    if (!this.watch) return;
    clearTimeout(this.watch.timer);
    clearTimeout(this.watch.quiet);
    this.watch = null;
  }
};

Presets.init();
