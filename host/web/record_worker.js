// The page's recorder, run in a Worker before the program starts: page.js posts it a job (the
// archive's bytes, the settings that replay the run and record it, and the last tick the recording
// needs); the program plays the run on the virtual clock, headless in all but name, in a file
// system of its own, while the page's show goes on. The Worker posts how far it has come, and at
// the end the recording's bytes, or the program's last line when it made none.
'use strict';

// The job may come before the program is ready to take it.
const cartoonJob = new Promise(resolve => (self.onmessage = event => resolve(event.data)));
let cartoonLastLine = '';
let cartoonTold = -1;
let cartoonRecording = '';

Module.print = Module.printErr = text => {
  if (text.trim() !== '') cartoonLastLine = text;
};
Module.onExit = code => {
  let bytes = null;
  try {
    bytes = FS.readFile(cartoonRecording);
  } catch (e) {}
  if (bytes && bytes.length > 0) {
    self.postMessage({ done: bytes.buffer }, [bytes.buffer]);
  } else {
    self.postMessage({ failed: 'The recording was not made (exit code ' + code + ')' +
                               (cartoonLastLine ? ': ' + cartoonLastLine : '') });
  }
};
Module.onAbort = what => self.postMessage({ failed: 'The recording failed: ' + what });
Module.preRun = Module.preRun || [];
Module.preRun.push(() => {
  addRunDependency('job');
  cartoonJob.then(job => {
    FS.writeFile('data.qpk', new Uint8Array(job.archive));
    Object.assign(ENV, job.env);
    cartoonRecording = job.env.CARTOON_RECORD;
    Module.cartoonWorker = {
      lastTick: job.lastTick,
      // A word every few ticks is enough for a progress bar.
      moment(tick) {
        if (tick - cartoonTold < 16 && tick <= job.lastTick) return;
        cartoonTold = tick;
        self.postMessage({ tick: Math.min(tick, job.lastTick) });
      },
    };
    removeRunDependency('job');
  });
});
