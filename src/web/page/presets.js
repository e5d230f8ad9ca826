'use strict';
// The presets of the open preset file.

addTexts({
  en: { presets: 'Presets', noPresets: 'No presets in the open preset file.' },
  'zh-Hans': { presets: '预设', noPresets: '打开的预设文件中没有预设。' },
  'zh-Hant': { presets: '預設', noPresets: '開啟的預設檔案中沒有預設。' }
});

const Presets = {
  el: null,
  key: '',

  init() {
    this.el = $('presetbox');
    this.el.innerHTML = '<h2><span id="presets-title"></span> <small id="presetfile"></small></h2>' +
      '<div id="presets"></div>';
    $('presets').addEventListener('click', (ev) => {
      const b = ev.target.closest('button[data-row]');
      if (b) act('/api/preset', { row: Number(b.dataset.row) });
    });
    onState(() => this.render());
  },

  render() {
    const s = app.state;
    const key = JSON.stringify([app.lang, s.presets, s.presetFile]);
    if (key === this.key) return;
    this.key = key;
    $('presets-title').textContent = tx('presets');
    const box = $('presets');
    box.textContent = '';
    $('presetfile').textContent = s.presetFile || '';
    if (!s.presets || !s.presets.length) {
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
};

Presets.init();
