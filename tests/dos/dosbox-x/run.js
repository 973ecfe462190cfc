// Runs a DOS tests' drive in DOSBox-X, the emulators package's WebAssembly
// build, headless under Node: the files of DRIVE become its drive C:, the
// dosbox.conf CONF (whose [autoexec] calls the batch file) starts it, and
// once the batch says it is done, or it has said nothing for STALL seconds,
// every file of C: is written back to DRIVE, which is emptied first, so
// that the host's checks see what the DOS run left.
//
//   node run.js DRIVE CONF STALL
//
// The batch speaks through the console's standard output, which the
// package hands on line by line even where the batch redirects it to a
// file: "quorl-case ID" as a case starts, "quorl-done" at its end. The
// emulator's drive is not looked at while it runs.
//
// Exit status 0 when the batch was done, 3 when the run stalled (a case
// hung), 4 when DOSBox-X itself stopped with an error of its own, 1 on any
// other failure. The drive is written back in all three; the last case that
// started is written on standard output ("" before the first).
"use strict";

const fs = require("fs");
const path = require("path");

const [drive, confFile, stallText] = process.argv.slice(2);
if (!drive || !confFile || !stallText) {
  console.error("usage: node run.js DRIVE CONF STALL");
  process.exit(1);
}
const stallMs = Number(stallText) * 1000;

require("emulators");
const emulators = global.emulators;
emulators.pathPrefix = path.join(path.dirname(require.resolve("emulators")), "/");

function filesUnder(root, prefix = "") {
  const entries = [];
  for (const entry of fs.readdirSync(path.join(root, prefix), { withFileTypes: true })) {
    const relative = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) {
      entries.push(...filesUnder(root, relative));
    } else {
      // A plain Uint8Array: a Buffer as it is reaches DOS as a file it
      // cannot open.
      entries.push({ path: relative, contents: new Uint8Array(fs.readFileSync(path.join(root, relative))) });
    }
  }
  return entries;
}

// Every file and folder of the tree, folders first, without the
// package's own .jsdos folder.
function walk(node, prefix, out) {
  for (const child of node.nodes || []) {
    const relative = prefix ? `${prefix}/${child.name}` : child.name;
    if (!prefix && child.name === ".jsdos") continue;
    if (child.nodes === null) {
      out.files.push(relative);
    } else {
      out.folders.push(relative);
      walk(child, relative, out);
    }
  }
  return out;
}

async function writeBack(ci) {
  const found = walk(await ci.fsTree(), "", { files: [], folders: [] });
  const contents = [];
  for (const file of found.files) contents.push([file, await ci.fsReadFile(file)]);
  fs.rmSync(drive, { recursive: true, force: true });
  fs.mkdirSync(drive, { recursive: true });
  for (const folder of found.folders) fs.mkdirSync(path.join(drive, folder), { recursive: true });
  for (const [file, bytes] of contents) fs.writeFileSync(path.join(drive, file), bytes);
}

let lastCase = "";
let emulator = null;
// The WebAssembly build stops now and then with an error of its own (a
// trap in the emulator); its drive can still be read, so what the cases
// before the last one left is kept.
process.on("uncaughtException", async (error) => {
  console.error(`DOSBox-X stopped: ${String(error).split("\n")[0]}`);
  if (emulator !== null) await writeBack(emulator).catch(() => {});
  console.log(lastCase);
  process.exit(4);
});

(async () => {
  const conf = fs.readFileSync(confFile, "utf8");
  const ci = await emulators.dosboxXNode([conf, ...filesUnder(drive)]);
  emulator = ci;
  let heard = Date.now();
  let pending = "";
  const ended = new Promise((resolve) => {
    ci.events().onStdout((text) => {
      heard = Date.now();
      pending += text;
      const lines = pending.split("\n");
      pending = lines.pop();
      for (const line of lines) {
        const words = line.trim().split(/\s+/);
        if (words[0] === "quorl-case") lastCase = words[1];
        if (words[0] === "quorl-done") resolve(0);
      }
    });
    const timer = setInterval(() => {
      if (Date.now() - heard > stallMs) resolve(3);
    }, 250);
    timer.unref();
  });
  const status = await ended;
  await writeBack(ci);
  console.log(lastCase);
  await ci.exit().catch(() => {});
  process.exit(status);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
