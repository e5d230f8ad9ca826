'use strict';
// The web remote's page: the crosspoint grid (outputs as rows), the switch modes, the presets
// and the state of the model and its connection, kept current over a WebSocket.

const TEXTS = {
  en: {
    modes: ['All', 'Video', 'VGA', 'Audio'], refresh: 'Refresh', presets: 'Presets',
    noPresets: 'No presets in the open preset file.', corner: 'Outputs ↓ / Inputs →',
    live: 'Live', offline: 'Reconnecting…', serial: 'Serial', network: 'Network',
    ready: 'ready', notReady: 'not ready', unlock: 'Enter code', lock: 'Sign out',
    readOnly: 'Watch only', loginTitle: 'Access code', loginGo: 'Unlock', watch: 'Watch only',
    wrongCode: 'Wrong access code.', needCode: 'Enter the access code to switch.',
    wait: 'Too many wrong codes: try again in {0} s.',
    failed: 'The switcher did not take it: ', sent: 'Sent', noInput: 'Off', locked: 'Locked',
    outputLocked: 'Output {0} is locked: it is not switched from here.',
    takeHint: 'Take mode: tap crosspoints, then Take.', armed: '{0} armed', take: 'Take',
    cancel: 'Cancel', takeModeOn: 'Take mode is on: tap crosspoints, then Take.',
    linkDown: '{0} is not reachable: nothing is sent to the switcher. The grid shows the ' +
      'routing last read.'
  },
  'zh-Hans': {
    modes: ['全部', '视频', 'VGA', '音频'], refresh: '刷新', presets: '预设',
    noPresets: '打开的预设文件中没有预设。', corner: '输出 ↓ / 输入 →',
    live: '在线', offline: '正在重新连接…', serial: '串口', network: '网络',
    ready: '就绪', notReady: '未就绪', unlock: '输入密码', lock: '退出',
    readOnly: '仅查看', loginTitle: '访问密码', loginGo: '解锁', watch: '仅查看',
    wrongCode: '访问密码错误。', needCode: '请输入访问密码后再切换。',
    wait: '错误次数过多：请 {0} 秒后再试。',
    failed: '切换未执行：', sent: '已发送', noInput: '关', locked: '已锁定',
    outputLocked: '输出 {0} 已锁定，不能在此切换。',
    takeHint: '预选模式：先点选交叉点，再按“执行”。', armed: '已预选 {0} 个', take: '执行',
    cancel: '取消', takeModeOn: '预选模式已打开：先点选交叉点，再按“执行”。',
    linkDown: '{0} 无法连接：命令不会发送到矩阵。网格显示的是上次读取的路由。'
  },
  'zh-Hant': {
    modes: ['全部', '視訊', 'VGA', '音訊'], refresh: '重新整理', presets: '預設',
    noPresets: '開啟的預設檔案中沒有預設。', corner: '輸出 ↓ / 輸入 →',
    live: '連線中', offline: '正在重新連線…', serial: '序列埠', network: '網路',
    ready: '就緒', notReady: '未就緒', unlock: '輸入密碼', lock: '登出',
    readOnly: '僅檢視', loginTitle: '存取密碼', loginGo: '解鎖', watch: '僅檢視',
    wrongCode: '存取密碼錯誤。', needCode: '請輸入存取密碼後再切換。',
    wait: '錯誤次數過多：請 {0} 秒後再試。',
    failed: '切換未執行：', sent: '已傳送', noInput: '關', locked: '已鎖定',
    outputLocked: '輸出 {0} 已鎖定，不能在此切換。',
    takeHint: '預選模式：先點選交叉點，再按「執行」。', armed: '已預選 {0} 個', take: '執行',
    cancel: '取消', takeModeOn: '預選模式已開啟：先點選交叉點，再按「執行」。',
    linkDown: '{0} 無法連線：命令不會傳送到矩陣。格線顯示的是上次讀取的路由。'
  }
};

const $ = (id) => document.getElementById(id);
const app = {
  lang: 'en', mode: 0, access: 'none', state: null, layoutKey: '', cells: [], rows: [],
  socket: null, live: false, wasLive: false, retry: 0,
  armed: new Map() // take mode: output -> armed input, in the order armed
};
// Timestamps the tests and the benchmark read.
window.vududoro = { gridShownAt: 0, states: [] };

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

const tx = (key) => TEXTS[app.lang][key];

function applyLanguage() {
  document.documentElement.lang = app.lang;
  $('lang').value = app.lang;
  document.querySelectorAll('#modes button[data-mode]').forEach((b) => {
    b.textContent = tx('modes')[Number(b.dataset.mode)];
  });
  $('refresh').textContent = tx('refresh');
  $('presets-title').textContent = tx('presets');
  $('login-title').textContent = tx('loginTitle');
  $('login-go').textContent = tx('loginGo');
  $('login-watch').textContent = tx('watch');
  $('take-go').textContent = tx('take');
  $('take-cancel').textContent = tx('cancel');
  app.layoutKey = '';
  render();
}

function toast(text) {
  const t = $('toast');
  t.textContent = text;
  t.classList.add('show');
  clearTimeout(toast.timer);
  toast.timer = setTimeout(() => t.classList.remove('show'), 2500);
}

function setMode(mode) {
  app.mode = mode;
  localStorage.setItem('vududoro.mode', String(mode));
  document.querySelectorAll('#modes button[data-mode]').forEach((b) => {
    b.setAttribute('aria-checked', String(Number(b.dataset.mode) === mode));
  });
  paintRoutes();
}

// Whether commands reach the switcher, as the server's model knows it.
function linkDown() {
  const c = app.state && app.state.connection;
  return !!c && c.ready === false;
}

// Where commands go: "Serial COM3", "Network lectern.local".
function linkWhere() {
  const c = (app.state && app.state.connection) || {};
  return [c.kind ? tx(c.kind === 'serial' ? 'serial' : 'network') : '', c.name || '']
    .filter(Boolean).join(' ');
}

function linkDownText() {
  return tx('linkDown').replace('{0}', linkWhere() || '?');
}

function renderStatus() {
  const s = app.state;
  $('model').textContent = s ? `${s.model || '?'} · ${s.inPorts}×${s.outPorts}` : '…';
  const c = s && s.connection;
  const conn = $('conn');
  // While the link is down the grid is dimmed and says why; taps are refused by the server.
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

function buildGrid() {
  const s = app.state;
  const table = $('grid');
  table.textContent = '';
  app.cells = [];
  app.rows = [];
  const head = table.createTHead().insertRow();
  const corner = document.createElement('th');
  corner.className = 'corner';
  corner.innerHTML = '<span></span>';
  corner.firstChild.textContent = tx('corner');
  head.appendChild(corner);
  for (let i = 0; i <= s.inPorts; i++) {
    const th = document.createElement('th');
    const span = document.createElement('span');
    span.textContent = i === 0 && s.inNames[0] === '0' ? tx('noInput') : s.inNames[i];
    th.title = span.textContent;
    th.appendChild(span);
    head.appendChild(th);
  }
  const body = table.createTBody();
  for (let o = 1; o <= s.outPorts; o++) {
    const tr = body.insertRow();
    const th = document.createElement('th');
    th.textContent = s.outNames[o - 1];
    th.title = th.textContent;
    tr.appendChild(th);
    const row = [];
    for (let i = 0; i <= s.inPorts; i++) {
      const td = tr.insertCell();
      const b = document.createElement('button');
      b.type = 'button';
      b.dataset.o = o;
      b.dataset.i = i;
      b.setAttribute('aria-label', `${s.outNames[o - 1]} ← ${s.inNames[i]}`);
      td.appendChild(b);
      row.push(td);
    }
    app.cells.push(row);
    app.rows.push(tr);
  }
}

function paintRoutes() {
  const s = app.state;
  if (!s || !app.cells.length) return;
  const plane = app.mode === 3 ? s.audio : s.video;
  for (let o = 1; o <= s.outPorts; o++) {
    const row = app.cells[o - 1];
    const lit = plane[o - 1];
    for (let i = 0; i < row.length; i++) {
      row[i].classList.toggle('on', i === lit);
      row[i].classList.toggle('armed', app.armed.get(o) === i);
      row[i].classList.remove('pending');
    }
    const locked = (s.locks || []).includes(o);
    const tr = app.rows[o - 1];
    tr.classList.toggle('locked', locked);
    const th = tr.firstChild;
    th.title = locked ? `${s.outNames[o - 1]} (${tx('locked')})` : s.outNames[o - 1];
  }
}

// The take bar: shown while take mode is on, with what is armed and the Take and Cancel buttons.
function renderTake() {
  const s = app.state;
  const on = !!(s && s.takeMode);
  if (!on) app.armed.clear();
  $('takebar').hidden = !on;
  document.body.classList.toggle('takemode', on);
  if (!on) return;
  $('take-text').textContent = app.armed.size ?
    tx('armed').replace('{0}', String(app.armed.size)) : tx('takeHint');
  $('take-go').disabled = app.armed.size === 0 || app.access !== 'full';
  $('take-cancel').disabled = app.armed.size === 0;
}

function arm(output, input) {
  if (app.armed.get(output) === input) app.armed.delete(output);
  else {
    app.armed.delete(output); // re-armed outputs go to the end, as in the window
    app.armed.set(output, input);
  }
  paintRoutes();
  renderTake();
}

function dropArmed() {
  app.armed.clear();
  paintRoutes();
  renderTake();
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

function renderPresets() {
  const s = app.state;
  const box = $('presets');
  box.textContent = '';
  $('presetfile').textContent = s && s.presetFile ? s.presetFile : '';
  if (!s || !s.presets.length) {
    const p = document.createElement('span');
    p.className = 'chip';
    p.textContent = tx('noPresets');
    box.appendChild(p);
    return;
  }
  for (const p of s.presets) {
    const b = document.createElement('button');
    b.type = 'button';
    b.dataset.row = p.row;
    b.textContent = p.name || `#${p.row}`;
    box.appendChild(b);
  }
}

function render() {
  renderStatus();
  const s = app.state;
  if (!s) return;
  const key = JSON.stringify([app.lang, s.inPorts, s.outPorts, s.inNames, s.outNames]);
  if (key !== app.layoutKey) {
    app.layoutKey = key;
    buildGrid();
  }
  renderTake();
  paintRoutes();
  renderPresets();
  if (!window.vududoro.gridShownAt) window.vududoro.gridShownAt = performance.now();
}

async function post(path, body) {
  const r = await fetch(path, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body), credentials: 'same-origin'
  });
  let data = {};
  try { data = await r.json(); } catch (e) { /* an empty answer */ }
  return { status: r.status, data, retryAfter: r.headers.get('Retry-After') };
}

async function act(path, body, cell) {
  if (app.access !== 'full') {
    showLogin(tx('needCode'));
    return;
  }
  // Only a dashed ring: the cell lights when the server's state says the switcher has it.
  if (cell) cell.classList.add('pending');
  const r = await post(path, body);
  if (r.status !== 200) {
    tellRefusal(r, body.output);
    if (cell) cell.classList.remove('pending');
  } else if (cell) {
    setTimeout(() => cell.classList.remove('pending'), 3000);
  }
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
  const s = app.state;
  const name = s && s.outNames[output - 1] ? s.outNames[output - 1] : String(output);
  return tx('outputLocked').replace('{0}', name);
}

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
    connect(true);
  } else {
    $('login-error').textContent = r.status === 429
      ? tx('wait').replace('{0}', r.retryAfter || '1') : tx('wrongCode');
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
  render();
  return true;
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
    ws.onmessage = (ev) => {
      window.vududoro.states.push(performance.timeOrigin + performance.now());
      const s = JSON.parse(ev.data);
      if (s.type !== 'state') return;
      s.access = app.access;
      app.state = s;
      render();
    };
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
  applyLanguage();
  setMode(mode >= 0 && mode <= 3 ? mode : 0);
  $('lang').addEventListener('change', () => {
    app.lang = $('lang').value;
    localStorage.setItem('vududoro.lang', app.lang);
    applyLanguage();
  });
  $('modes').addEventListener('click', (ev) => {
    const b = ev.target.closest('button[data-mode]');
    if (b) setMode(Number(b.dataset.mode));
  });
  $('refresh').addEventListener('click', () => act('/api/refresh', {}));
  $('grid').addEventListener('click', (ev) => {
    const b = ev.target.closest('button[data-o]');
    if (!b) return;
    const output = Number(b.dataset.o);
    if (app.state && (app.state.locks || []).includes(output)) {
      toast(lockedText(output));
      return;
    }
    if (app.state && app.state.takeMode) {
      arm(output, Number(b.dataset.i));
      return;
    }
    act('/api/switch', { output: Number(b.dataset.o), input: Number(b.dataset.i), mode: app.mode },
        b.parentElement);
  });
  $('presets').addEventListener('click', (ev) => {
    const b = ev.target.closest('button[data-row]');
    if (b) act('/api/preset', { row: Number(b.dataset.row) });
  });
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
    if (!app.state || !app.state.takeMode || !$('login').hidden) return;
    if (ev.key === 'Enter') { ev.preventDefault(); take(); }
    else if (ev.key === 'Escape') { ev.preventDefault(); dropArmed(); }
  });
  $('loginform').addEventListener('submit', login);
  $('login-watch').addEventListener('click', () => { $('login').hidden = true; });
  connect(true);
}

document.addEventListener('DOMContentLoaded', init);
