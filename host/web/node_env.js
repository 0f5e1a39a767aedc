// The node form reads its settings from the environment of the node process, as the native
// program reads its own.
Module.preRun = Module.preRun || [];
Module.preRun.push(() => Object.assign(ENV, process.env));
