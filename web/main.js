// Runs hi-there.wasm, the program built for WASI, in the browser, and shows
// what it wrote to standard output and standard error, byte for byte, and its
// exit status, beside its source. When a run is over, the page sets
// document.documentElement.dataset.state to "done" and window.hiThere to
// { stdout, stderr, status }, the streams as arrays of bytes.
import { File, OpenFile, WASI } from "@bjorn3/browser_wasi_shim";
import source from "../main.cpp";

const trapStatus = 134; // as SIGABRT ends a native program

// One run, with each standard stream a file in memory: the program's output
// has no line end, so a line-buffered console would never show it.
async function run(module) {
  const streams = [new File([]), new File([]), new File([])];
  const wasi = new WASI(["hi-there"], [],
    streams.map((file) => new OpenFile(file)));
  const instance = await WebAssembly.instantiate(module, {
    wasi_snapshot_preview1: wasi.wasiImport,
  });
  let status;
  try {
    status = wasi.start(instance);
  } catch (error) {
    if (!(error instanceof WebAssembly.RuntimeError)) {
      throw error;
    }
    streams[2].data = new TextEncoder().encode(`hi-there: ${error.message}\n`);
    status = trapStatus;
  }
  return { stdout: streams[1].data, stderr: streams[2].data, status };
}

function show(result) {
  const text = (bytes) => new TextDecoder().decode(bytes);
  document.getElementById("stdout").textContent = text(result.stdout);
  document.getElementById("size").textContent =
    `(${result.stdout.length} bytes, no line end)`;
  document.getElementById("stderr").textContent = text(result.stderr);
  document.getElementById("status").textContent = String(result.status);
  window.hiThere = {
    stdout: Array.from(result.stdout),
    stderr: Array.from(result.stderr),
    status: result.status,
  };
  document.documentElement.dataset.state = "done";
}

document.getElementById("source").textContent = source;
const module = await WebAssembly.compile(
  await (await fetch("hi-there.wasm")).arrayBuffer());
show(await run(module));
document.getElementById("again").addEventListener("click", async () => {
  document.documentElement.dataset.state = "running";
  show(await run(module));
});
