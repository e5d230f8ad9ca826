'use strict';
// The web remote's page, its core: the state of the model and its connection kept current over a
// WebSocket, the sign-in, the switch modes, take mode, confirmations, and the choice of view.
// The views (grid.js: the crosspoint grid; list.js: destination, then source) and the presets
// (presets.js) register themselves here and draw from app.state.

const TEXTS = {
  en: {
    modes: ['All', 'Video', 'VGA', 'Audio'], refresh: 'Refresh',
    views: { list: 'By output', grid: 'Grid' },
    live: 'Live', offline: 'Reconnecting…', serial: 'Serial', network: 'Network',
    ready: 'ready', notReady: 'not ready', unlock: 'Enter code', lock: 'Sign out',
    readOnly: 'Watch only', loginTitle: 'Access code', loginGo: 'Unlock', watch: 'Watch only',
    wrongCode: 'Wrong access code.', needCode: 'Enter the access code to switch.',
    wait: 'Too many wrong codes: try again in {0} s.',
    failed: 'The switcher did not take it: ', sent: 'Sent', noInput: 'Off', locked: 'Locked',
    outputLocked: 'Output {0} is locked: it is not switched from here.',
    takeHint: 'Take mode: choose crosspoints, then Take.', armed: '{0} armed:', take: 'Take',
    cancel: 'Cancel', takeModeOn: 'Take mode is on: choose crosspoints, then Take.',
    linkDown: '{0} is not reachable: nothing is sent to the switcher. The page shows the ' +
      'routing last read.',
    offTitle: 'Switch {0} off?', offText: 'It gets no source: its screen or speakers go blank.',
    offGo: 'Switch off'
  },
  'zh-Hans': {
    modes: ['全部', '视频', 'VGA', '音频'], refresh: '刷新',
    views: { list: '按输出', grid: '矩阵' },
    live: '在线', offline: '正在重新连接…', serial: '串口', network: '网络',
    ready: '就绪', notReady: '未就绪', unlock: '输入密码', lock: '退出',
    readOnly: '仅查看', loginTitle: '访问密码', loginGo: '解锁', watch: '仅查看',
    wrongCode: '访问密码错误。', needCode: '请输入访问密码后再切换。',
    wait: '错误次数过多：请 {0} 秒后再试。',
    failed: '切换未执行：', sent: '已发送', noInput: '关', locked: '已锁定',
    outputLocked: '输出 {0} 已锁定，不能在此切换。',
    takeHint: '预选模式：先选择交叉点，再按“执行”。', armed: '已预选 {0} 个：', take: '执行',
    cancel: '取消', takeModeOn: '预选模式已打开：先选择交叉点，再按“执行”。',
    linkDown: '{0} 无法连接：命令不会发送到矩阵。页面显示的是上次读取的路由。',
    offTitle: '关闭 {0}？', offText: '该输出将没有信号源，画面或声音会中断。', offGo: '关闭'
  },
  'zh-Hant': {
    modes: ['全部', '視訊', 'VGA', '音訊'], refresh: '重新整理',
    views: { list: '依輸出', grid: '矩陣' },
    live: '已連線', offline: '正在重新連線…', serial: '序列埠', network: '網路',
    ready: '就緒', notReady: '未就緒', unlock: '輸入密碼', lock: '登出',
    readOnly: '僅檢視', loginTitle: '存取密碼', loginGo: '解鎖', watch: '僅檢視',
    wrongCode: '存取密碼錯誤。', needCode: '請先輸入存取密碼才能切換。',
    wait: '錯誤次數過多：請於 {0} 秒後再試。',
    failed: '切換器未執行：', sent: '已傳送', noInput: '關', locked: '已鎖定',
    outputLocked: '輸出 {0} 已鎖定，無法從這裡切換。',
    takeHint: '預選模式：先選擇交叉點，再按「執行」。', armed: '已預選 {0} 個：', take: '執行',
    cancel: '取消', takeModeOn: '預選模式已開啟：先選擇交叉點，再按「執行」。',
    linkDown: '{0} 無法連線：指令不會傳送到矩陣切換器。頁面顯示的是最後一次讀取的路由。',
    offTitle: '關閉 {0}？', offText: '此輸出將沒有訊號來源，畫面或聲音會中斷。', offGo: '關閉'
  }
};

// The views and the presets add their own texts, per language.
function addTexts(more) {
  for (const lang of Object.keys(TEXTS)) Object.assign(TEXTS[lang], more[lang] || more.en);
}

const $ = (id) => document.getElementById(id);
const app = {
  lang: 'en', mode: 0, view: '', access: 'none', state: null,
  layoutKey: '', layoutRev: 0, // layoutRev counts changes of the counts and names
  socket: null, live: false, wasLive: false, retry: 0,
  armed: new Map(), // take mode: output -> armed input, in the order armed
  views: new Map(), stateListeners: [], awaitingView: true
};
// Timestamps the tests and the benchmark read: when the first view with routing was drawn after
// the page loaded or after a sign-in, and when each WebSocket message arrived.
window.vududoro = { viewShownAt: 0, gridShownAt: 0, states: [] };

const tx = (key) => TEXTS[app.lang][key];
const fmt = (key, ...args) => args.reduce((t, a, k) => t.replace(`{${k}}`, String(a)), tx(key));

function pickLanguage() {
  const stored = localStorage.getItem('vududoro.lang');
  if (stored && TEXTS[stored]) return stored;
  for (const tag of navigator.languages || [navigator.language || 'en']) {
    const t = tag.toLowerCase();
    if (/^zh-(tw|hk|mo|hant)/.test(t)) return 'zh-Hant';
    if (t.startsWith('zh')) return 'zh-Hans';
    if (t.startsWith('en')) return 'en';
  }
  return 'en';
}

// --- What the state says -------------------------------------------------------------------

// The routing plane the switch mode shows: audio in audio mode, else video.
function plane() {
  const s = app.state;
  return app.mode === 3 ? s.audio : s.video;
}

// The input output `o` (1-based) has in the shown plane.
const routeOf = (o) => plane()[o - 1];

function inName(i) {
  const s = app.state;
  const n = s.inNames[i];
  return i === 0 && (n === '0' || !n) ? tx('noInput') : n;
}

const outName = (o) => app.state.outNames[o - 1] || String(o);
const isLocked = (o) => ((app.state && app.state.locks) || []).includes(o);

// Whether commands reach the switcher, as the server's model knows it.
function linkDown() {
  const c = app.state && app.state.connection;
  return !!c && c.ready === false;
}

// Where commands go: "Serial COM3", "Network lectern.local" (the name only to signed-in pages).
function linkWhere() {
  const c = (app.state && app.state.connection) || {};
  return [c.kind ? tx(c.kind === 'serial' ? 'serial' : 'network') : '', c.name || '']
    .filter(Boolean).join(' ');
}

const linkDownText = () => fmt('linkDown', linkWhere() || '?');

// --- Views ---------------------------------------------------------------------------------

// A view: { id, el (its section), render() draws the state: it rebuilds what depends on the
// names when app.layoutRev moved on, and paints routes, locks and armed crosspoints }.
function registerView(view) {
  app.views.set(view.id, view);
}

// Called after every state message (the presets watch for their read-back).
function onState(listener) {
  app.stateListeners.push(listener);
}

// Phones and big routers start with the list of outputs; the user's choice is kept.
function defaultView() {
  const stored = localStorage.getItem('vududoro.view');
  if (stored && app.views.has(stored)) return stored;
  const s = app.state;
  const big = s && (s.inPorts > 16 || s.outPorts > 16);
  return big || window.matchMedia('(max-width: 599px)').matches ? 'list' : 'grid';
}

function setView(id, remember) {
  if (!app.views.has(id)) return;
  if (remember) localStorage.setItem('vududoro.view', id);
  app.view = id;
  for (const [key, v] of app.views) v.el.hidden = key !== id;
  document.querySelectorAll('#views button[data-view]').forEach((b) => {
    b.setAttribute('aria-checked', String(b.dataset.view === id));
  });
  renderView();
}

function renderView() {
  const v = app.views.get(app.view);
  if (!v || !app.state) return;
  v.render();
  if (app.awaitingView) {
    app.awaitingView = false;
    // After the frame that shows it.
    requestAnimationFrame(() => setTimeout(() => {
      window.vududoro.viewShownAt = performance.now();
      if (!window.vududoro.gridShownAt) window.vududoro.gridShownAt = window.vududoro.viewShownAt;
    }, 0));
  }
}

// --- Rendering -----------------------------------------------------------------------------

function applyLanguage() {
  document.documentElement.lang = app.lang;
  $('lang').value = app.lang;
  document.querySelectorAll('#modes button[data-mode]').forEach((b) => {
    b.textContent = tx('modes')[Number(b.dataset.mode)];
  });
  document.querySelectorAll('#views button[data-view]').forEach((b) => {
    b.textContent = tx('views')[b.dataset.view];
  });
  $('refresh').textContent = tx('refresh');
  $('login-title').textContent = tx('loginTitle');
  $('login-go').textContent = tx('loginGo');
  $('login-watch').textContent = tx('watch');
  $('take-go').textContent = tx('take');
  $('take-cancel').textContent = tx('cancel');
  $('confirm-cancel').textContent = tx('cancel');
  app.layoutRev++; // the views' texts follow the language
  render();
}

function toast(text) {
  const t = $('toast');
  t.textContent = text;
  t.classList.add('show');
  clearTimeout(toast.timer);
  toast.timer = setTimeout(() => t.classList.remove('show'), 3000);
}

function setMode(mode) {
  app.mode = mode;
  localStorage.setItem('vududoro.mode', String(mode));
  document.querySelectorAll('#modes button[data-mode]').forEach((b) => {
    b.setAttribute('aria-checked', String(Number(b.dataset.mode) === mode));
  });
  renderView();
}

function renderStatus() {
  const s = app.state;
  $('model').textContent = s ? `${s.model || '?'} · ${s.inPorts}×${s.outPorts}` : '…';
  const c = s && s.connection;
  const conn = $('conn');
  // While the link is down the view is dimmed and says why; taps are refused by the server.
  const down = linkDown();
  document.body.classList.toggle('linkdown', down);
  $('linkdown').hidden = !down;
  $('linkdown').textContent = down ? linkDownText() : '';
  if (c && (c.kind || down)) {
    conn.textContent = `${linkWhere()} · ${tx(c.ready ? 'ready' : 'notReady')}`;
    conn.className = 'chip ' + (c.ready ? 'ok' : 'bad');
  } else {
    conn.textContent = '';
    conn.className = 'chip';
  }
  // No connection is tried before the code is given, and none has been lost before the first:
  // nothing to report then.
  const quiet = !app.live && (app.access === 'none' || !app.wasLive);
  $('live').textContent = quiet ? '' : app.live ? tx('live') : tx('offline');
  $('live').className = 'chip ' + (quiet ? '' : app.live ? 'ok' : 'bad');
  $('key').textContent = app.access === 'full' ? tx('lock') : tx('unlock');
  document.body.classList.toggle('readonly', app.access !== 'full');
}

// The take bar: shown while take mode is on, with what is armed (so an armed crosspoint out of
// view is still seen) and the Take and Cancel buttons.
function renderTake() {
  const s = app.state;
  const on = !!(s && s.takeMode);
  if (!on) app.armed.clear();
  $('takebar').hidden = !on;
  document.body.classList.toggle('takemode', on);
  if (!on) return;
  $('take-text').textContent = app.armed.size ? fmt('armed', app.armed.size) : tx('takeHint');
  $('take-list').textContent = [...app.armed]
    .map(([o, i]) => `${outName(o)} ← ${inName(i)}`).join(' · ');
  $('take-go').disabled = app.armed.size === 0 || app.access !== 'full';
  $('take-cancel').disabled = app.armed.size === 0;
}

// A new layout (counts, names) when the names changed; the views rebuild lazily.
function noteLayout() {
  const s = app.state;
  const key = JSON.stringify([s.inPorts, s.outPorts, s.inNames, s.outNames]);
  if (key !== app.layoutKey) {
    app.layoutKey = key;
    app.layoutRev++;
  }
}

function render() {
  renderStatus();
  if (!app.state) return;
  if (!app.view) setView(defaultView(), false);
  renderTake();
  renderView();
  for (const listener of app.stateListeners) listener();
}

// --- Actions -------------------------------------------------------------------------------

async function post(path, body) {
  const r = await fetch(path, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body), credentials: 'same-origin'
  });
  let data = {};
  try { data = await r.json(); } catch (e) { /* an empty answer */ }
  return { status: r.status, data, retryAfter: r.headers.get('Retry-After') };
}

// Sends an action; `el` carries a dashed "pending" mark until the answer. Nothing is lit here:
// the views light what the server's state says the switcher has. Resolves to the answer.
async function act(path, body, el) {
  if (app.access !== 'full') {
    showLogin(tx('needCode'));
    return { status: 401, data: {} };
  }
  if (el) el.classList.add('pending');
  const r = await post(path, body);
  if (r.status !== 200) {
    tellRefusal(r, body.output);
    if (el) el.classList.remove('pending');
  } else if (el) {
    setTimeout(() => el.classList.remove('pending'), 3000);
  }
  return r;
}

// The one way a view switches a crosspoint: refused on a locked output, armed in take mode,
// confirmed before an output is switched off. Resolves to true when it was sent or armed.
async function tapCrosspoint(output, input, el) {
  if (!app.state) return false;
  if (isLocked(output)) {
    toast(lockedText(output));
    return false;
  }
  if (app.state.takeMode) {
    arm(output, input);
    return true;
  }
  if (app.access !== 'full') {
    showLogin(tx('needCode'));
    return false;
  }
  if (input === 0 && routeOf(output) !== 0 &&
      !await confirmDialog(fmt('offTitle', outName(output)), [tx('offText')], tx('offGo'), true))
    return false;
  const r = await act('/api/switch', { output, input, mode: app.mode }, el);
  return r.status === 200;
}

function arm(output, input) {
  if (app.armed.get(output) === input) app.armed.delete(output);
  else {
    app.armed.delete(output); // re-armed outputs go to the end, as in the window
    app.armed.set(output, input);
  }
  renderTake();
  renderView();
}

function dropArmed() {
  app.armed.clear();
  renderTake();
  renderView();
}

async function take() {
  if (!app.armed.size) return;
  if (app.access !== 'full') {
    showLogin(tx('needCode'));
    return;
  }
  const routes = [...app.armed].map(([output, input]) => ({ output, input }));
  const r = await post('/api/take', { mode: app.mode, routes });
  if (r.status === 200) dropArmed();
  else tellRefusal(r, r.data.output);
}

// Why the server did not take an action, told in the page's language.
function tellRefusal(r, output) {
  if (r.status === 401) {
    app.access = 'none';
    showLogin(tx('needCode'));
  } else if (r.status === 409 && r.data.error === 'output-locked') {
    toast(lockedText(output));
  } else if (r.status === 409 && r.data.error === 'take-mode') {
    toast(tx('takeModeOn'));
  } else if (r.status === 503 && r.data.error === 'link-down') {
    toast(linkDownText());
  } else {
    toast(tx('failed') + (r.data.error || r.status));
  }
}

function lockedText(output) {
  return fmt('outputLocked', app.state ? outName(output) : String(output));
}

// A modal question; resolves to true when `ok` was chosen. `lines` say what will happen.
function confirmDialog(title, lines, ok, danger) {
  return new Promise((resolve) => {
    $('confirm-title').textContent = title;
    const list = $('confirm-lines');
    list.textContent = '';
    for (const line of lines) {
      const li = document.createElement('li');
      li.textContent = line;
      list.appendChild(li);
    }
    const go = $('confirm-ok');
    go.textContent = ok;
    go.classList.toggle('danger', !!danger);
    $('confirm').hidden = false;
    $('confirm-cancel').focus();
    const done = (answer) => {
      $('confirm').hidden = true;
      go.onclick = null;
      $('confirm-cancel').onclick = null;
      confirmDialog.cancel = null;
      resolve(answer);
    };
    go.onclick = () => done(true);
    $('confirm-cancel').onclick = () => done(false);
    confirmDialog.cancel = () => done(false);
  });
}

// --- Sign-in and the connection ------------------------------------------------------------

function showLogin(message) {
  $('login-error').textContent = message || '';
  $('login-watch').hidden = app.access !== 'read';
  $('login').hidden = false;
  $('code').value = '';
  $('code').focus();
}

async function login(ev) {
  ev.preventDefault();
  const r = await post('/api/login', { code: $('code').value });
  if (r.status === 200) {
    $('login').hidden = true;
    app.access = 'full';
    app.awaitingView = true;
    connect(true);
  } else {
    $('login-error').textContent = r.status === 429
      ? fmt('wait', r.retryAfter || '1') : tx('wrongCode');
    $('code').select();
  }
}

async function loadState() {
  const r = await fetch('/api/state', { credentials: 'same-origin', cache: 'no-store' });
  if (r.status === 401) {
    app.access = 'none';
    renderStatus();
    showLogin('');
    return false;
  }
  const s = await r.json();
  app.access = s.access;
  app.state = s;
  noteLayout();
  render();
  return true;
}

// A WebSocket message: "layout" (counts, names, presets) when they change, "state" (routing,
// locks, take mode, link) on every change; each is merged into app.state.
function receive(text) {
  window.vududoro.states.push(performance.timeOrigin + performance.now());
  const m = JSON.parse(text);
  if (m.type !== 'state' && m.type !== 'layout') return;
  const access = app.access;
  app.state = Object.assign(app.state || {}, m);
  app.state.access = access;
  if (m.type === 'layout' || m.inNames) noteLayout();
  if (m.type === 'state') render();
}

function connect(reload) {
  if (app.socket) {
    app.socket.onclose = null;
    app.socket.close();
    app.socket = null;
  }
  const start = reload ? loadState() : Promise.resolve(true);
  start.then((ok) => {
    if (!ok) return;
    const ws = new WebSocket(`${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/ws`);
    app.socket = ws;
    ws.onopen = () => { app.live = true; app.wasLive = true; app.retry = 0; renderStatus(); };
    ws.onmessage = (ev) => receive(ev.data);
    ws.onclose = () => {
      app.live = false;
      renderStatus();
      app.retry = Math.min(app.retry + 1, 5);
      setTimeout(() => connect(true), 500 * app.retry);
    };
  }).catch(() => setTimeout(() => connect(true), 2000));
}

function init() {
  app.lang = pickLanguage();
  const mode = Number(localStorage.getItem('vududoro.mode'));
  app.mode = mode >= 0 && mode <= 3 ? mode : 0;
  applyLanguage();
  setMode(app.mode);
  $('lang').addEventListener('change', () => {
    app.lang = $('lang').value;
    localStorage.setItem('vududoro.lang', app.lang);
    applyLanguage();
  });
  $('modes').addEventListener('click', (ev) => {
    const b = ev.target.closest('button[data-mode]');
    if (b) setMode(Number(b.dataset.mode));
  });
  $('views').addEventListener('click', (ev) => {
    const b = ev.target.closest('button[data-view]');
    if (b) setView(b.dataset.view, true);
  });
  $('refresh').addEventListener('click', () => act('/api/refresh', {}));
  $('key').addEventListener('click', async () => {
    if (app.access === 'full') {
      await post('/api/logout', {});
      connect(true);
    } else {
      showLogin('');
    }
  });
  $('take-go').addEventListener('click', take);
  $('take-cancel').addEventListener('click', dropArmed);
  document.addEventListener('keydown', (ev) => {
    if (!$('confirm').hidden) {
      if (ev.key === 'Escape' && confirmDialog.cancel) { ev.preventDefault(); confirmDialog.cancel(); }
      return;
    }
    if (!app.state || !app.state.takeMode || !$('login').hidden) return;
    if (ev.key === 'Enter') { ev.preventDefault(); take(); }
    else if (ev.key === 'Escape') { ev.preventDefault(); dropArmed(); }
  });
  $('loginform').addEventListener('submit', login);
  $('login-watch').addEventListener('click', () => { $('login').hidden = true; });
  connect(true);
}

document.addEventListener('DOMContentLoaded', init);
