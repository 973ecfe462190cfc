// Runs a DOS tests' drive in DOSBox-X, the emulators package's WebAssembly
// build, headless under Node: the files of DRIVE become its drive C:, the
// dosbox.conf CONF (whose [autoexec] calls the batch file) starts it, and
// once the batch writes DONE (a path on C:), or nothing on C: has changed
// for STALL seconds, every file of C: is written back to DRIVE, which is
// emptied first, so that the host's checks see what the DOS run left.
//
//   node run.js DRIVE CONF DONE STALL
//
// Exit status 0 when DONE was written, 3 when the run stalled (a case hung),
// 4 when DOSBox-X itself stopped with an error (the drive is then left as
// it was, and the last case marker seen is written on standard output), 1
// on any other failure.
"use strict";

const fs = require("fs");
const path = require("path");

const [drive, confFile, doneName, stallText] = process.argv.slice(2);
if (!drive || !confFile || !doneName || !stallText) {
  console.error("usage: node run.js DRIVE CONF DONE STALL");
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

function signature(tree) {
  const parts = [];
  (function visit(node, prefix) {
    for (const child of node.nodes || []) {
      parts.push(`${prefix}/${child.name}:${child.size}`);
      if (child.nodes) visit(child, `${prefix}/${child.name}`);
    }
  })(tree, "");
  return parts.join("\n");
}

// The last case marker seen, for a back end that stops with an error.
let lastSeen = "";
process.on("uncaughtException", (error) => {
  console.error(`DOSBox-X stopped: ${String(error).split("\n")[0]}`);
  console.log(lastSeen);
  process.exit(4);
});

(async () => {
  const conf = fs.readFileSync(confFile, "utf8");
  const ci = await emulators.dosboxXNode([conf, ...filesUnder(drive)]);
  let last = "";
  let changed = Date.now();
  let status = 0;
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 200));
    const tree = await ci.fsTree();
    const now = signature(tree);
    const marks = now.split("\n").filter((line) => /^\/R\/C[0-9]+\.GO:/i.test(line)).sort();
    if (marks.length) lastSeen = marks[marks.length - 1].split(":")[0];
    if (now.split("\n").some((line) => line.toUpperCase().startsWith(`/${doneName.toUpperCase()}:`))) break;
    if (now !== last) {
      last = now;
      changed = Date.now();
    } else if (Date.now() - changed > stallMs) {
      status = 3;
      break;
    }
  }
  const found = walk(await ci.fsTree(), "", { files: [], folders: [] });
  const contents = [];
  for (const file of found.files) contents.push([file, await ci.fsReadFile(file)]);
  fs.rmSync(drive, { recursive: true, force: true });
  fs.mkdirSync(drive, { recursive: true });
  for (const folder of found.folders) fs.mkdirSync(path.join(drive, folder), { recursive: true });
  for (const [file, bytes] of contents) fs.writeFileSync(path.join(drive, file), bytes);
  await ci.exit().catch(() => {});
  process.exit(status);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
