// The step server (web/server/serve.mjs) as a process, for its tests and
// its benchmark: started on SITE at a port the system picks.
//
//   const server = await startServer(SITE, [MORE, ARGUMENTS], {ENV});
//
// server is {url, joins, process, output()} once the server says where it
// listens (url its origin; joins the join link, on --listen, with
// 127.0.0.1 for the machine's address, else null), or {status, output()}
// where it exits first; output() is all it has printed so far.
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";

const serveScript = fileURLToPath(new URL("../server/serve.mjs", import.meta.url));

export function startServer(site, args = [], env = {}) {
  const child = spawn(process.execPath, [serveScript, "--site", site, "--port", "0", ...args],
    { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "pipe"] });
  let text = "";
  const output = () => text;
  return new Promise((resolve) => {
    const read = (chunk) => {
      text += chunk;
      const open = /open (http:\/\/\S+\/)/.exec(text);
      const joins = /joins at (http:\/\/\S+)/.exec(text);
      if (open || joins) {
        const link = open?.[1] ?? joins[1].replace("THIS-MACHINE", "127.0.0.1");
        resolve({ url: new URL(link).origin, joins: joins ? link : null, process: child,
          output });
      }
    };
    child.stdout.on("data", read);
    child.stderr.on("data", read);
    child.on("exit", (status) => resolve({ status, output }));
  });
}
