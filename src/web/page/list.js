'use strict';
// Destination, then source: the list of outputs with their current source; a tap on one opens
// the list of inputs, a tap on an input switches it.

const ListView = {
  id: 'list',
  el: null,

  init() {
    this.el = $('listview');
    registerView(this);
  },

  render() {}
};

ListView.init();
