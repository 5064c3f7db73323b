#!/usr/bin/env node
// A board that receives an upload with zmodem.js on its terminal, as a second
// receiver beside lrzsz's rz. Run behind telnetd like zmodem_board.py:
//
//     node zmodemjs_receive.js [--resume] FOLDER
//
// Prints "Zmodem board: receiving", announces itself with a ZRINIT (which
// opens the caller's upload prompt), waits for the sender's ZRQINIT and
// takes every file offered into FOLDER with the sender's date. With
// --resume, a file of the offered name that FOLDER holds already is
// continued: the offer is accepted from that file's length and the data
// appended, as a board set to resume on its own would do. Afterwards it
// prints "Board: done <status>" (0 when every offered file was written) and
// stays a few seconds, so the caller sees the line before the connection
// closes. Gives up after a minute without a session.
"use strict";

const fs = require("fs");
const path = require("path");
const Zmodem = require("zmodem.js/src/zmodem");

const resume = process.argv[2] === "--resume";
const folder = process.argv[resume ? 3 : 2];
if (!folder) {
  process.stderr.write("usage: zmodemjs_receive.js [--resume] FOLDER\n");
  process.exit(2);
}
if (process.stdin.isTTY) process.stdin.setRawMode(true);

const write = (octets) => process.stdout.write(Buffer.from(octets));
let status = 0;
let finished = false;

function finish(code) {
  if (finished) return;
  finished = true;
  status = status || code;
  setTimeout(() => {
    process.stdout.write("\r\nBoard: done " + status + "\r\n");
    setTimeout(() => process.exit(0), 5000);
  }, 500);
}

function receive(session) {
  session.set_sender(write);
  session.on("offer", (offer) => {
    const details = offer.get_details();
    const target = path.join(folder, path.basename(details.name));
    const offset = resume && fs.existsSync(target) ? fs.statSync(target).size : 0;
    offer.accept({ offset }).then((payloads) => {
      const data = Buffer.concat(payloads.map((p) => Buffer.from(p)));
      if (offset > 0) {
        fs.appendFileSync(target, data);
      } else {
        fs.writeFileSync(target, data);
      }
      if (details.mtime) fs.utimesSync(target, details.mtime, details.mtime);
    }, () => { status = 1; });
  });
  session.on("session_end", () => finish(session.aborted() ? 1 : 0));
  session.start();
}

write(Buffer.from("Zmodem board: receiving\r\n"));
write(Zmodem.Header.build("ZRINIT", ["CANFDX", "CANOVIO", "CANFC32"]).to_hex());

// Until the sender's ZRQINIT the input is the sender waking up (its "rz"
// line); from then on all of it belongs to the session.
const start = Buffer.from([0x2a, 0x2a, 0x18, 0x42, 0x30, 0x30]);
let pending = Buffer.alloc(0);
let session = null;
process.stdin.on("data", (chunk) => {
  try {
    if (session) {
      session.consume(Array.from(chunk));
      return;
    }
    pending = Buffer.concat([pending, chunk]);
    const at = pending.indexOf(start);
    if (at < 0) return;
    session = Zmodem.Session.parse(Array.from(pending.subarray(at)));
    if (!session) {
      finish(1);
      return;
    }
    receive(session);
  } catch (error) {
    process.stderr.write(String(error) + "\n");
    finish(1);
  }
});
setTimeout(() => { if (!session) finish(1); }, 60000).unref();
