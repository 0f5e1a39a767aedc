// The node form reads its settings from the environment of the node process, as the native
// program reads its own.
Module.preRun = Module.preRun || [];
Module.preRun.push(() => Object.assign(ENV, process.env));
// V8 moves a wasm function up to its optimising compiler only once it has run a while, and a call
// already under way stays in the code it began in (there is no replacement on the stack): the
// show's loop, the recorder's workers and the second look at the file, each a call as long as its
// thread, would run their first tier's code to their end. Without dynamic tiering every function
// is optimised in the background as soon as it is first compiled. The threads share the flag.
if (!Module["ENVIRONMENT_IS_PTHREAD"]) {
  require("v8").setFlagsFromString("--no-wasm-dynamic-tiering");
  // The wasm is read beside the script before the runtime would fetch it: node has fetch, which
  // takes no file names. Inside the script (base64) it cost each thread the parse of 700 KB of
  // script, and the heap it left, which every thread frees at the exit.
  Module["wasmBinary"] = require("fs").readFileSync(require("path").join(__dirname, "cartoon.wasm"));
}
