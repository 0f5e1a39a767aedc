// The node form has no ASYNCIFY: its sleep blocks node's one thread, which has nothing else to
// do while the program waits, instead of handing control back to an event loop.
mergeInto(LibraryManager.library, {
  // The sleep is in every program of the node form, and brings the pool's start below with it.
  emscripten_sleep__deps: ['$poolLoadsBehindTheShow'],
  emscripten_sleep: function (ms) {
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
  },

  // A worker of the pool is ready once it has loaded the script and the module, and the program
  // would start only when every worker has said so: a node worker takes longer to start than
  // the show takes to reach its first frame. Its word comes through the event loop, which the
  // program never returns to; but a worker takes its messages in order and loads in one go as
  // it takes the first, so a thread's start may follow the load at once. The workers start
  // while the show does.
  $poolLoadsBehindTheShow__deps: ['$PThread'],
  $poolLoadsBehindTheShow__postset: 'poolLoadsBehindTheShow();',
  $poolLoadsBehindTheShow: function () {
    var load = PThread.loadWasmModuleToWorker;
    if (ENVIRONMENT_IS_PTHREAD || !load) return;
    PThread.loadWasmModuleToWorker = function (worker, onFinishedLoading) {
      load(worker);
      worker.loaded = true;
      if (onFinishedLoading) onFinishedLoading(worker);
    };
  },

  // The file system's random device is made as it starts, and would load node's crypto module
  // there (some 8 ms before the program begins), though the program never reads from it: the
  // module is loaded on the device's first read instead.
  $getRandomDevice: function () {
    var randomBytes;
    return function () {
      if (!randomBytes) randomBytes = require('crypto').randomBytes;
      return randomBytes(1)[0];
    };
  },
});
