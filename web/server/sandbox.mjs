// Compiles and records a learner's program inside bubblewrap, as an
// unprivileged user in namespaces of its own: no network, its own PIDs and
// IPC, the system's /usr read-only and of /etc only the dynamic linker's
// cache; its one writable folder a small tmpfs that goes with it. The
// program, its input, the recorder and the script that runs them
// (inside.sh) come in through pipes, so that no file of the server's, nor
// the folder it runs from, is in the sandbox. Limits: prlimit's for the
// compiler, for gdb, and for the program; a wall clock over all of it; a
// cap on what comes out.
//
//   probe()                         null where the sandbox runs, else why not
//   record({source, input, cancel}) what came of the program: see below
import { spawn, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { existsSync, lstatSync, readFileSync, readlinkSync, realpathSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const recorder = readFileSync(join(here, "../record/record_steps.py"));
const inside = readFileSync(join(here, "inside.sh"));

// The limits, as prlimit takes them. The compiler may take 20 s of
// processor time and 2 GB; gdb 60 s; the program 10 s, 512 MB, 256 KB of
// output (the recorder keeps what reached standard output at every step,
// and the page carries it), 64 open files and 32 processes and threads of
// its user (gdb's among them, in the sandbox's own user namespace).
export const limits = {
  compile: "--cpu=20 --as=2000000000 --fsize=67108864 --nofile=64 --nproc=64",
  record: "--cpu=60 --as=2000000000 --fsize=33554432 --nofile=128 --nproc=64",
  program: "--cpu=10 --as=536870912 --fsize=262144 --nofile=64 --nproc=32 --core=0",
  seconds: 45, // the wall clock, over compiling and recording
  output: 48 * 1024 * 1024, // what the sandbox may write to the server
  folder: 128 * 1024 * 1024, // its tmpfs
};
// The recorder's own limits for the server: a line that runs on for 5 s,
// or a run gone past the step limit for 10 s, ends the record.
const recordEnvironment = { HI_THERE_STEP_SECONDS: "5", HI_THERE_RUN_ON_SECONDS: "10" };

// The compiler, as a path in /usr: g++ or clang++ (HI_THERE_CXX may name
// another), its alternatives' links resolved, as /etc is not in the sandbox.
function compiler() {
  for (const name of [process.env.HI_THERE_CXX, "g++", "clang++", "c++"]) {
    if (!name) {
      continue;
    }
    const found = name.includes("/") ? name : (process.env.PATH ?? "/usr/bin").split(":")
      .map((folder) => join(folder, name)).find((path) => existsSync(path));
    if (found) {
      return realpathSync(found);
    }
  }
  return null;
}
export const cxx = compiler();
// Its name and version, as the page names it: "g++ (Debian 12.2.0-14) 12.2.0".
const compilerName = cxx && (spawnSync(cxx, ["--version"], { encoding: "utf8" }).stdout ?? "")
  .split("\n")[0];

// The top folders of a merged /usr (/bin → usr/bin) as links, any other as
// a read-only bind.
function topFolders() {
  const args = [];
  for (const top of ["/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"]) {
    if (!existsSync(top)) {
      continue;
    }
    if (lstatSync(top).isSymbolicLink()) {
      args.push("--symlink", readlinkSync(top), top);
    } else {
      args.push("--ro-bind", top, top);
    }
  }
  return args;
}

// As root, the sandbox's user is nobody (65534), by setpriv, which drops
// every capability as it changes user; bubblewrap then makes its namespaces
// as that user.
const asRoot = process.getuid?.() === 0;
const unprivileged = asRoot ? ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
  "--inh-caps=-all"] : [];

// The command that runs RUN in the sandbox, reading the files it puts
// there from descriptors 3 on: FILES[k] at descriptor 3 + k.
function command(files, environment, run = ["/bin/sh", "/sandbox/inside.sh"]) {
  const args = ["bwrap", "--unshare-all", "--die-with-parent", "--new-session",
    "--ro-bind", "/usr", "/usr", ...topFolders(),
    "--ro-bind-try", "/etc/ld.so.cache", "/etc/ld.so.cache",
    "--proc", "/proc",
    // A /dev of its own, read-only, with the devices a program may open.
    "--size", "65536", "--tmpfs", "/dev"];
  for (const device of ["null", "zero", "full", "random", "urandom"]) {
    args.push("--dev-bind", `/dev/${device}`, `/dev/${device}`);
  }
  args.push("--symlink", "/proc/self/fd", "/dev/fd", "--remount-ro", "/dev",
    "--size", String(limits.folder), "--tmpfs", "/work",
    "--dir", "/sandbox");
  files.forEach(([path], k) => args.push(path.startsWith("/sandbox/") ? "--ro-bind-data"
    : "--file", String(3 + k), path));
  args.push("--remount-ro", "/", "--chdir", "/work", "--clearenv");
  for (const [name, value] of Object.entries(environment)) {
    args.push("--setenv", name, value);
  }
  return [...unprivileged, ...args, ...run];
}

// probe(): null where the sandbox can run here, else the reason, in words
// for the one who starts the server.
export function probe() {
  if (cxx === null) {
    return "no C++ compiler (g++ or clang++) found";
  }
  for (const tool of ["bwrap", "gdb", "prlimit", ...unprivileged.slice(0, 1)]) {
    const found = spawnSync("sh", ["-c", `command -v ${tool}`], { encoding: "utf8" });
    if (found.status !== 0) {
      const package_ = { bwrap: "bubblewrap", prlimit: "util-linux", setpriv: "util-linux" };
      return `${tool} not found (Debian, Ubuntu: apt-get install ${package_[tool] ?? tool})`;
    }
  }
  const [program, ...args] = command([], {}, ["/bin/true"]);
  const tried = spawnSync(program, args, { encoding: "utf8", timeout: 10000 });
  if (tried.status !== 0) {
    return `bubblewrap cannot make its sandbox here (${(tried.stderr || tried.error?.message ||
      "").trim()}): this system does not let an unprivileged user make user namespaces. ` +
      "Let it (sysctl kernel.unprivileged_userns_clone=1 on older Debian kernels, or " +
      "kernel.apparmor_restrict_unprivileged_userns=0 on Ubuntu), or run the server in a " +
      "machine or container that does. It never runs a program unsandboxed.";
  }
  return null;
}

// record({source, input, cancel}): compiles SOURCE and records its run
// reading INPUT, in the sandbox; CANCEL, an AbortSignal, ends it. Resolves
// to one of
//   {kind: "steps", steps, run, ms}           the record
//   {kind: "compile", message, compiler, ms}  the compiler's refusal
//   {kind: "limit", what: "compile"|"record"|"output"|"size", seconds}
//   {kind: "failed", words}                   the recorder's failure
//   {kind: "cancelled"}
// with MS, {compile, record}, the milliseconds each took in the sandbox.
export function record({ source, input = "", cancel }) {
  const mark = randomBytes(12).toString("hex");
  const files = [["/work/main.cpp", source], ["/work/input.txt", input],
    ["/sandbox/record_steps.py", recorder], ["/sandbox/inside.sh", inside]];
  const environment = { PATH: "/usr/bin:/bin", HOME: "/work", TMPDIR: "/work/tmp",
    LC_ALL: "C.UTF-8", HI_THERE_MARK: mark, HI_THERE_CXX: cxx,
    HI_THERE_COMPILE_LIMITS: limits.compile, HI_THERE_RECORD_LIMITS: limits.record,
    HI_THERE_PROGRAM_LIMITS: limits.program, ...recordEnvironment };
  const [program, ...args] = command(files, environment);
  return new Promise((resolve) => {
    const child = spawn(program, args, { detached: true,
      stdio: ["ignore", "pipe", "pipe", ...files.map(() => "pipe")] });
    // (A sandbox that ends before it reads them leaves its pipes broken.)
    files.forEach(([, text], k) => child.stdio[3 + k].on("error", () => {}).end(text));
    const parts = [];
    let size = 0;
    let ended = null;
    const stop = (why) => {
      ended ??= why;
      try {
        process.kill(-child.pid, "SIGKILL"); // bubblewrap, and so all of the sandbox
      } catch {
        // gone already
      }
    };
    child.stdout.on("data", (chunk) => {
      size += chunk.length;
      if (size > limits.output) {
        stop({ kind: "limit", what: "output" });
      } else {
        parts.push(chunk);
      }
    });
    child.stderr.resume();
    const timer = setTimeout(() => stop({ kind: "limit", seconds: limits.seconds }),
      limits.seconds * 1000);
    const cancelled = () => stop({ kind: "cancelled" });
    cancel?.addEventListener("abort", cancelled);
    child.on("error", () => stop({ kind: "failed", words: "the sandbox did not start" }));
    child.on("close", () => {
      clearTimeout(timer);
      cancel?.removeEventListener("abort", cancelled);
      const text = Buffer.concat(parts).toString("utf8");
      // The wall clock stopped compiling, if the compiler's part never came.
      if (ended?.kind === "limit" && ended.what === undefined) {
        ended.what = text.includes(`@@${mark} compiled `) ? "record" : "compile";
      }
      resolve(ended ?? parsed(text, mark));
    });
  });
}

// What the sandbox wrote, in its parts.
function parsed(text, mark) {
  const part = {};
  const pattern = new RegExp(`^@@${mark} (\\w+)(?: (\\d+) (\\d+))?$`, "gm");
  const found = [...text.matchAll(pattern)];
  found.forEach((match, k) => {
    // Less the line end before the next part's line.
    const end = k + 1 < found.length ? found[k + 1].index - 1 : text.length;
    part[match[1]] = { status: Number(match[2]), ms: Number(match[3]),
      text: text.slice(match.index + match[0].length + 1, end) };
  });
  const ms = { compile: part.compiled?.ms, record: part.recorded && part.recorded.ms -
    part.compiled.ms };
  if (!part.compiled) {
    return { kind: "failed", words: "the sandbox ended before compiling" };
  }
  if (part.compiled.status !== 0) {
    // The compiler's limits stopped it: its processor time (the driver says
    // that a signal ended cc1plus, as clang's that it could not run its
    // command), or its memory.
    if (part.compiled.status > 128 || new RegExp(["signal terminated program",
      "unable to execute command", "virtual memory exhausted",
      "out of memory allocating"].join("|")).test(part.compiled.text)) {
      return { kind: "limit", what: "compile", seconds: null };
    }
    return { kind: "compile", message: part.compiled.text, compiler: compilerName, ms };
  }
  // The record outgrew the recorder's memory or its file size limit, as
  // that of a run that writes without end, a little at each step, does.
  if (part.recorded?.status !== 0 &&
      /\bMemoryError\b|\[Errno 27\] File too large/.test(part.recorded?.text)) {
    return { kind: "limit", what: "size" };
  }
  if (!part.steps || !part.run) {
    const said = part.recorded?.text.trim().split("\n").filter((line) =>
      !line.startsWith("record_steps: ") || !/steps recorded|of at most/.test(line)).at(-1);
    return { kind: "failed", words: said ?? "the recorder ended before its record" };
  }
  try {
    return { kind: "steps", steps: JSON.parse(part.steps.text), run: JSON.parse(part.run.text),
      ms };
  } catch {
    return { kind: "failed", words: "its record could not be read" };
  }
}
