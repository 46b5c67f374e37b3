// Runs a WASI program under node's WASI: see wasi-run, which starts it.
//
//   usage: node wasi-run.mjs CLOSED PROGRAM.wasm [ARGUMENT...]
//
// CLOSED lists, comma-separated, the standard descriptors that were closed
// when the program was started; every call on them fails with EBADF. The exit
// status is the program's; a trap (a crash: an out-of-bounds access, a stack
// overflow) ends it with 134, as SIGABRT ends a native program.
import { readFile } from "node:fs/promises";
import { basename } from "node:path";
import { WASI } from "node:wasi";

const [closedList, program, ...args] = process.argv.slice(2);

const closed = new Set(closedList ? closedList.split(",").map(Number) : []);
const wasi = new WASI({
  version: "preview1",
  args: [basename(program), ...args],
  env: {},
  returnOnExit: true,
});
// Node 18 has wasiImport alone; getImportObject() came with Node 20.
const calls = wasi.wasiImport;
const imports = { wasi_snapshot_preview1: calls };
const ERRNO_BADF = 8; // WASI's number for EBADF
for (const [name, call] of Object.entries(calls)) {
  if (name.startsWith("fd_")) {
    calls[name] = (fd, ...rest) =>
      closed.has(fd) ? ERRNO_BADF : call(fd, ...rest);
  }
}

let status;
try {
  const module = await WebAssembly.compile(await readFile(program));
  status = wasi.start(await WebAssembly.instantiate(module, imports));
} catch (error) {
  if (!(error instanceof WebAssembly.RuntimeError)) {
    throw error;
  }
  process.stderr.write(`${basename(program)}: ${error.message}\n`);
  status = 134;
}
process.exitCode = status;
