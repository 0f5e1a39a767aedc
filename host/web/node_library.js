// The node form has no ASYNCIFY: its sleep blocks node's one thread, which has nothing else to
// do while the program waits, instead of handing control back to an event loop.
mergeInto(LibraryManager.library, {
  emscripten_sleep: function (ms) {
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
  },
});
