// The program as a command of node: its .wasm beside this script, and the environment of the process (the
// locale names its character set, as for the Linux program).
Module['wasmBinary'] = require('fs').readFileSync(require('path').join(__dirname, 'rupotxt.wasm'));
Module['preRun'] = [function () { Object.assign(ENV, process.env); }];
