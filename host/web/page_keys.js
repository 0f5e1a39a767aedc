// Runs page.js in node among stand-ins for the page's document and window, presses the keys given
// as JSON ([{"code": "KeyA", "shift": true}, ...]; each let go after it), and prints as JSON what
// the page queued for the program. With a third argument, "playing" or "paused" (the moment the
// PC tells the page first), it prints {"keys": [...], "requests": [[kind, amount], ...]} with what
// the page asked of the PC's time as well. For page_keys_test.cpp.
'use strict';
const fs = require('fs');
const vm = require('vm');

const listeners = {};
function element() {
  return {
    addEventListener() {},
    style: {},
    dataset: {},
    clientWidth: 300,
    // A 2D context whose every method does nothing, and whose text measures nothing.
    getContext: () => new Proxy({}, {
      get: (context, name) => (name in context ? context[name]
                               : name === 'measureText' ? () => ({ width: 0 }) : () => {}),
    }),
    getBoundingClientRect: () => ({ width: 640, height: 400 }),
    toBlob() {},
    click() {},
  };
}
const elements = {};
const page = {
  document: {
    getElementById: id => (elements[id] = elements[id] || element()),
    createElement: () => element(),
    addEventListener() {},
    fullscreenElement: null,
  },
  window: { addEventListener: (type, listener) => (listeners[type] = listener), devicePixelRatio: 1 },
  location: { search: '' },
  URL: { createObjectURL: () => '', revokeObjectURL() {} },
  URLSearchParams: URLSearchParams,
  setTimeout() {},
  getComputedStyle: () => ({ fontStyle: 'normal', fontWeight: '400', fontSize: '14px',
                             fontFamily: 'sans-serif', color: 'rgb(238, 238, 238)',
                             lineHeight: '19.6px' }),
  Module: {},
};
vm.createContext(page);
vm.runInContext(fs.readFileSync(process.argv[2], 'utf8'), page);

const moment = process.argv[4];
if (moment) page.Module.cartoonPage.moment(moment === 'paused', 100, 100, 'virtual', '0:enter');
for (const press of JSON.parse(process.argv[3])) {
  const event = {
    code: press.code,
    shiftKey: !!press.shift,
    ctrlKey: !!press.ctrl,
    repeat: !!press.repeat,
    altKey: !!press.alt,
    getModifierState: name => (name === 'CapsLock' ? !!press.caps : name === 'NumLock' && !!press.num),
    preventDefault() {},
  };
  listeners.keydown(event);
  listeners.keyup(event);
}
const queued = page.Module.cartoonPage;
process.stdout.write(JSON.stringify(moment ? { keys: queued.keys, requests: queued.requests }
                                           : queued.keys));
