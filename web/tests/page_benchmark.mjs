// How long the page takes to read a 77-cylinder, 3-turn SCP capture, against the Linux program and the command of
// node on the same machine, and what the page weighs. A measurement, not a test: make web-benchmark prints it.
//   RUPOTXT_WEB_BUILD RUPOTXT_PROGRAM MKFLOPPY SAMPLE_DOCUMENTS as for page_test.mjs; RUNS (5) reads of each
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {launchBrowser, serve} from './browser.mjs';

const build = process.env.RUPOTXT_WEB_BUILD;
const runs = Number(process.env.RUNS || 5);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'rupotxt-bench-'));
const quiet = {cwd: work, stdio: ['ignore', 'ignore', 'ignore'], env: {...process.env, LC_ALL: 'C.UTF-8'}};
execFileSync(process.env.MKFLOPPY, [process.env.SAMPLE_DOCUMENTS, 'disk.scp'], quiet);
fs.copyFileSync(path.join(build, 'MOJITAB.FIL'), path.join(work, 'MOJITAB.FIL'));

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
function timed(command, args) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    fs.rmSync(path.join(work, 'out'), {recursive: true, force: true});
    fs.rmSync(path.join(work, 'report'), {recursive: true, force: true});
    const start = performance.now();
    try {
      execFileSync(command, args, quiet);
    } catch (error) {
      // a status of damage is a read all the same
    }
    times.push(performance.now() - start);
  }
  return median(times);
}

const read = ['--export', 'out', '--report', 'report', 'disk.scp'];
const linux = timed(process.env.RUPOTXT_PROGRAM, read);
const node = timed(process.execPath, [path.join(build, 'rupotxt.js'), ...read]);

const {server, origin} = await serve(build);
const browser = await launchBrowser(fs.mkdtempSync(path.join(work, 'profile-')), 600000);
const loaded = new Map();
const times = [];
for (let i = 0; i < runs; ++i) {
  const page = await browser.newPage();
  page.setDefaultTimeout(600000);
  page.on('response', async response => {
    const url = new URL(response.url());
    if (url.origin === origin) loaded.set(url.pathname, (await response.buffer()).length);
  });
  await page.goto(`${origin}/index.html`);
  await page.waitForSelector('body[data-ready]');
  const input = await page.$('#files');
  const start = performance.now();
  await input.uploadFile(path.join(work, 'disk.scp'));
  await page.waitForFunction(() => /disk/.test(document.querySelector('#status').textContent));
  times.push(performance.now() - start);
  await page.close();
}
await browser.close();
server.close();
const pageTime = median(times);

let weight = 0;
let packed = 0;
for (const name of loaded.keys()) {
  const bytes = fs.readFileSync(path.join(build, name));
  weight += bytes.length;
  packed += zlib.gzipSync(bytes, {level: 9}).length;
}
const kb = bytes => `${(bytes / 1024).toFixed(0)} KiB`;
console.log(`capture: 77 cylinders, 3 turns each, ${kb(fs.statSync(path.join(work, 'disk.scp')).size)}; ` +
            `median of ${runs} reads (export and report)`);
console.log(`Linux program: ${(linux / 1000).toFixed(2)} s`);
console.log(`node command:  ${(node / 1000).toFixed(2)} s (${(node / linux).toFixed(2)} times the program)`);
console.log(`page:          ${(pageTime / 1000).toFixed(2)} s (${(pageTime / linux).toFixed(2)} times the program)`);
console.log(`page weight: ${kb(weight)} in ${loaded.size} files (${[...loaded.keys()].join(' ')}), ${kb(packed)} gzipped`);
fs.rmSync(work, {recursive: true, force: true});
