#!/usr/bin/env node
// Sends the files named on the command line with zmodem.js over this
// program's terminal, the way a board runs sz: a batch in one session, each
// file offered with its size and modification time. zmodem.js sends its
// data in 8 KB subpackets. Exits 0 when the receiver took the batch, 1 when
// it did not. The terminal is put in raw mode for the transfer and restored.
//
// Options before the files, for the tests of hostile senders: --no-date
// offers every file without a date (zmodem.js then sends 0); --die-after=N
// ends the program once N bytes of a file have gone out, without a word to
// the receiver, as a sender that crashes (the terminal is restored, so it
// echoes again).

"use strict";

const childProcess = require("child_process");
const fs = require("fs");
const path = require("path");
const Zmodem = require("zmodem.js");

let args = process.argv.slice(2);
let withDate = true;
let dieAfter = Infinity;
for (; args.length > 0 && args[0].startsWith("--"); args = args.slice(1)) {
  if (args[0] === "--no-date") withDate = false;
  else if (args[0].startsWith("--die-after=")) dieAfter = Number(args[0].split("=")[1]);
}
const files = args;
if (files.length === 0) {
  process.stderr.write("usage: zmodemjs_send.js FILE...\n");
  process.exit(2);
}

// stty from the terminal: Node's own raw mode keeps the output's LF to CRLF
// translation, which would change every LF of the data.
function stty(args) {
  return childProcess
    .execFileSync("stty", args, { stdio: ["inherit", "pipe", "inherit"] })
    .toString()
    .trim();
}
const savedMode = stty(["-g"]);
stty(["raw", "-echo"]);

function finish(status) {
  process.stdout.write("", () => {
    stty([savedMode]);
    process.exit(status);
  });
}

async function sendAll(session) {
  for (const file of files) {
    const data = fs.readFileSync(file);
    const info = fs.statSync(file);
    const transfer = await session.send_offer({
      name: path.basename(file),
      size: data.length,
      mtime: withDate ? Math.floor(info.mtimeMs / 1000) : undefined,
      files_remaining: files.length - files.indexOf(file),
    });
    if (!transfer) continue; // skipped by the receiver
    const chunk = 64 * 1024;
    let at = transfer.get_offset();
    while (data.length - at > chunk) {
      await transfer.send(data.subarray(at, at + chunk));
      at += chunk;
      if (at >= dieAfter) {
        finish(1);
        await new Promise(() => {});
      }
    }
    await transfer.end(data.subarray(at));
  }
  await session.close();
}

let started = false;
const sentry = new Zmodem.Sentry({
  to_terminal() {},
  sender(octets) {
    process.stdout.write(Buffer.from(octets));
  },
  on_retract() {},
  on_detect(detection) {
    if (started) return;
    const session = detection.confirm();
    if (session.type !== "send") return;
    started = true;
    session.on("session_end", () => {});
    sendAll(session).then(
      () => finish(0),
      (error) => {
        process.stderr.write("zmodemjs_send: " + error + "\r\n");
        finish(1);
      },
    );
  },
});

process.stdin.on("data", (bytes) => {
  try {
    sentry.consume(Array.from(bytes));
  } catch (error) {
    process.stderr.write("zmodemjs_send: " + error + "\r\n");
    finish(1);
  }
});

// What sz sends first: the receiver's start is the answer to it.
process.stdout.write("rz\r");
process.stdout.write(Buffer.from(Zmodem.Header.build("ZRQINIT").to_hex()));
// A receiver that never answers ends the session.
setTimeout(() => {
  if (!started) finish(1);
}, 60000).unref();
