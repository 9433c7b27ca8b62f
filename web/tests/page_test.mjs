// The page in headless Chromium, served from a local server: disks set into its file input are listed, its zip
// holds what the Linux program's --export writes, a damaged capture has the report's grid and verdict, and a
// board is read through a stand-in for navigator.serial that carries the bytes to the board simulator, ending
// with the drive stopped. No request leaves the page's own server.
// Run by make test: node --test page_test.mjs, with the builds named in the environment.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import tty from 'node:tty';
import zlib from 'node:zlib';
import {launchBrowser, serve} from './browser.mjs';

const build = process.env.RUPOTXT_WEB_BUILD;
const program = process.env.RUPOTXT_PROGRAM;
const mkfloppy = process.env.MKFLOPPY;
const gwsim = process.env.GWSIM;
const documents = process.env.SAMPLE_DOCUMENTS;
// Silence taken as a hang: the guard of the other tests.
const hangGuardMs = 300 * 1000;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'rupotxt-page-'));
const run = (command, args, cwd = work) =>
  execFileSync(command, args, {cwd, env: {...process.env, LC_ALL: 'C.UTF-8'}, stdio: ['ignore', 'pipe', 'pipe']});
const runStatus = (args, cwd) => {
  try {
    run(program, args, cwd);
    return 0;
  } catch (error) {
    return error.status;
  }
};

// Every file under a folder, by its path in it, with its bytes; the records but for their dates.
function filesUnder(folder, prefix = '') {
  const files = {};
  if (!fs.existsSync(folder)) return files;
  for (const name of fs.readdirSync(folder).sort()) {
    const full = path.join(folder, name);
    if (fs.statSync(full).isDirectory()) {
      Object.assign(files, filesUnder(full, prefix + name + '/'));
    } else {
      let bytes = fs.readFileSync(full).toString('latin1');
      if (name === 'rupotxt.json') bytes = bytes.replace(/"date": "[^"]*"/g, '"date": ""');
      files[prefix + name] = bytes;
    }
  }
  return files;
}

// The Linux program's export of the disks, in a folder of its own holding them and a code table (the page's
// example unless another is named), with the options the page gives it.
function linuxExport(disks, options = [], table = path.join(build, 'MOJITAB.FIL')) {
  const folder = fs.mkdtempSync(path.join(work, 'linux-'));
  const named = [disks].flat();
  for (const disk of named) fs.cpSync(path.join(work, disk), path.join(folder, disk), {recursive: true});
  fs.copyFileSync(table, path.join(folder, 'MOJITAB.FIL'));
  const status = runStatus(['--export', 'out', '--report', 'report', ...options, ...named], folder);
  return {status, files: filesUnder(path.join(folder, 'out')), folder};
}

let server;
let origin;
let browser;
const requests = [];

before(async () => {
  run(mkfloppy, [documents, 'sample.d88']);
  run(mkfloppy, [documents, 'floppy.img']);
  run(mkfloppy, [documents, 'hurt.scp', '--damage', '0/9', '--damage', '1/2:no_id']);
  ({server, origin} = await serve(build));
  browser = await launchBrowser(fs.mkdtempSync(path.join(work, 'profile-')), hangGuardMs);
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(work, {recursive: true, force: true});
});

async function openPage(setUp) {
  const page = await browser.newPage();
  page.setDefaultTimeout(hangGuardMs);
  page.on('request', request => requests.push(request.url()));
  if (setUp) await setUp(page);
  await page.goto(`${origin}/index.html`);
  await page.waitForSelector('body[data-ready]');
  // The tab in front, as a user's is: a tab behind others opens no file chooser.
  await page.bringToFront();
  return page;
}

// Until the page has said how the read ended.
async function readEnded(page) {
  await page.waitForFunction(() => document.querySelector('#status').textContent &&
                                   !/Reading|読んで/.test(document.querySelector('#status').textContent));
}

async function giveFiles(page, ...names) {
  const input = await page.$('#files');
  await input.uploadFile(...names.map(name => path.join(work, name)));
  await readEnded(page);
}

// The zip the page gives, unpacked by Python's zipfile: the names and bytes as any unzip takes them.
async function downloadedZip(page) {
  const folder = fs.mkdtempSync(path.join(work, 'download-'));
  const devtools = await page.createCDPSession();
  await devtools.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder});
  await page.click('#download');
  const zip = path.join(folder, 'rupotxt-export.zip');
  for (let waited = 0; !fs.existsSync(zip) && waited < hangGuardMs; waited += 50) {
    await new Promise(resolve => setTimeout(resolve, 50));
  }
  const unpacked = path.join(folder, 'unpacked');
  run('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])', zip, unpacked]);
  return filesUnder(unpacked);
}

function documentRows(page) {
  return page.$$eval('#results tbody tr', rows => rows.map(row => [...row.cells].slice(0, 3).map(c => c.textContent)));
}

test('a disk set into the file input has its documents listed, as the program lists them', async () => {
  const page = await openPage();
  await giveFiles(page, 'sample.d88');
  const listed = JSON.parse(run(program, ['--list', '--json', 'sample.d88']).toString());
  const expected = listed.disks[0].documents.filter(d => !d.empty).map(d => [String(d.number), d.name, 'whole']);
  assert.deepEqual(await documentRows(page), expected);
  assert.match(await page.$eval('#status', e => e.textContent), /^1 disk, 6 documents\.$/);
  // A document opens as its text.
  await page.click('#results tbody tr:first-child button');
  const first = listed.disks[0].documents[0];
  assert.equal(await page.$eval('#viewer-heading', e => e.textContent), `sample.d88: ${first.name}`);
  const text = await page.$eval('#text', e => e.textContent);
  const converted = run(program, ['--table', path.join(build, 'MOJITAB.FIL'), '--cat', 'sample.d88', '1']);
  assert.equal(text, new TextDecoder('shift_jis').decode(converted));
  await page.close();
});

// The Linux program's standard error on the disk, as the page's read runs it.
function linuxMessages(disk) {
  const folder = fs.mkdtempSync(path.join(work, 'linux-'));
  fs.copyFileSync(path.join(work, disk), path.join(folder, disk));
  fs.copyFileSync(path.join(build, 'MOJITAB.FIL'), path.join(folder, 'MOJITAB.FIL'));
  try {
    execFileSync(program, ['--export', 'out', '--report', 'report', '--encoding', 'sjis', disk],
                 {cwd: folder, env: {...process.env, LC_ALL: 'C.UTF-8'}, stdio: ['ignore', 'ignore', 'pipe']});
  } catch (error) {
    return error.stderr.toString();
  }
  throw new Error('the program read ' + disk);
}

test('a gzip-packed image is unpacked by the browser, every member of it, as the program unpacks it', async () => {
  const image = fs.readFileSync(path.join(work, 'sample.d88'));
  const packed = zlib.gzipSync(image);
  fs.writeFileSync(path.join(work, 'packed.d88.gz'), packed);
  fs.writeFileSync(path.join(work, 'members.d88.gz'), Buffer.concat([zlib.gzipSync(image.subarray(0, 1000)),
                                                                      zlib.gzipSync(image.subarray(1000))]));
  fs.writeFileSync(path.join(work, 'cut.d88.gz'), packed.subarray(0, packed.length / 2));
  for (const disk of ['packed.d88.gz', 'members.d88.gz']) {
    const page = await openPage();
    await giveFiles(page, disk);
    assert.deepEqual((await documentRows(page)).map(row => row[2]), Array(6).fill('whole'), disk);
    assert.deepEqual(await downloadedZip(page), linuxExport(disk).files, disk);
    await page.close();
  }
  const page = await openPage();
  await giveFiles(page, 'cut.d88.gz');
  assert.equal(await page.$eval('#status', e => e.textContent), 'The disk could not be read: see the messages below.');
  assert.equal(await page.$eval('#messages', e => e.textContent), linuxMessages('cut.d88.gz'));
  await page.close();
});

test("the zip holds what the program's --export writes, rupotxt.json too, in Shift_JIS or UTF-8", async () => {
  const page = await openPage();
  await giveFiles(page, 'sample.d88');
  const shiftJis = linuxExport('sample.d88');
  const zipped = await downloadedZip(page);
  assert.ok('sample/rupotxt.json' in zipped);
  assert.deepEqual(zipped, shiftJis.files);
  await page.select('#encoding', 'utf-8');
  await readEnded(page);
  const utf8 = linuxExport('sample.d88', ['--encoding', 'utf-8']);
  assert.notDeepEqual(utf8.files, shiftJis.files);
  assert.deepEqual(await downloadedZip(page), utf8.files);
  await page.close();
});

test('a KryoFlux folder chosen with the folder button is one disk, read as the program reads the folder', async () => {
  run(mkfloppy, [documents, 'streams/']);
  const page = await openPage();
  const input = await page.$('#folder');
  await input.uploadFile(path.join(work, 'streams'));
  await readEnded(page);
  const listed = JSON.parse(run(program, ['--list', '--json', 'streams']).toString());
  const expected = listed.disks[0].documents.filter(d => !d.empty).map(d => [String(d.number), d.name, 'whole']);
  assert.equal(expected.length, 6);
  assert.deepEqual(await documentRows(page), expected);
  assert.match(await page.$eval('#status', e => e.textContent), /^1 disk, 6 documents\.$/);
  const exported = linuxExport('streams');
  assert.equal(exported.status, 0);
  assert.ok('streams/rupotxt.json' in exported.files);
  assert.deepEqual(await downloadedZip(page), exported.files);
  await page.close();
});

test('several reads of one floppy merge into one disk, with the MOJITAB.FIL dropped with them as the table', async () => {
  run(mkfloppy, [documents, 'first.scp', '--damage', '0/9']);
  run(mkfloppy, [documents, 'second.scp', '--damage', '1/2:no_id']);
  const table = path.join(fs.mkdtempSync(path.join(work, 'table-')), 'MOJITAB.FIL');
  fs.writeFileSync(table, '');
  const page = await openPage();
  await page.click('#merge');
  await page.click('input[name="damage"][value="salvage"]');
  const input = await page.$('#files');
  await input.uploadFile(path.join(work, 'first.scp'), path.join(work, 'second.scp'), table);
  await readEnded(page);
  assert.equal(await page.$eval('#table', e => e.textContent), 'the MOJITAB.FIL dropped');
  assert.deepEqual((await documentRows(page)).map(row => row[2]), Array(6).fill('whole'));
  const merged = linuxExport(['first.scp', 'second.scp'], ['--salvage', '--encoding', 'sjis', '--merge'], table);
  assert.equal(merged.status, 0);
  assert.deepEqual(await downloadedZip(page), merged.files);
  await page.close();
});

test("a damaged capture has its documents' damage, and the report page's grid and verdict", async () => {
  const page = await openPage();
  await giveFiles(page, 'hurt.scp');
  const rows = await documentRows(page);
  assert.deepEqual(rows.slice(0, 4).map(row => row[2]), ['damaged (1 place)', 'whole', 'whole', 'damaged (1 place)']);
  // Not by colour alone: the state is words.
  const linux = linuxExport('hurt.scp');
  assert.equal(linux.status, 65);
  const report = fs.readFileSync(path.join(linux.folder, 'report', 'hurt.html'), 'utf8');
  const shown = await page.$eval('#results iframe', frame => frame.srcdoc);
  const verdict = html => html.match(/<p class="state verdict[^>]*>[^<]*<\/p>/)[0];
  assert.equal(verdict(shown), verdict(report));
  assert.match(verdict(shown), /damaged/);
  // The grid: the page the program wrote, but for the moment it was written.
  const timeless = html => html.replace(/\d{4}-\d\d-\d\d[T ]\d\d:\d\d(:\d\d)?Z?/g, '');
  assert.equal(timeless(shown), timeless(await page.evaluate(html => reportInFrame(html), report)));
  // The frame says what the program's page says, word for word; its link to the index of every disk, which is not
  // in the page, is words only, and no link of the frame leaves it.
  const frame = await (await page.$('#results iframe')).contentFrame();
  const framed = await frame.$eval('body', body => body.innerText);
  assert.match(framed, /damaged/i);
  const programs = await browser.newPage();
  await programs.setJavaScriptEnabled(false);
  await programs.setContent(report);
  assert.equal(timeless(framed), timeless(await programs.$eval('body', body => body.innerText)));
  assert.ok((await programs.$$eval('a[href]', links => links.map(link => link.getAttribute('href')))).includes('index.html'));
  await programs.close();
  assert.deepEqual(await frame.$$eval('a[href]', links => links.map(link => link.getAttribute('href'))
                                                       .filter(href => !href.startsWith('#'))), []);
  await page.close();
});

test('the page speaks Japanese and English, and is used by the keyboard', async () => {
  const page = await openPage();
  // Chromium here speaks English (--lang): the page first does too.
  assert.equal(await page.$eval('html', e => e.lang), 'en');
  assert.match(await page.$eval('.private', e => e.textContent), /Nothing is sent anywhere/);
  await page.focus('#language');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.documentElement.lang === 'ja');
  assert.match(await page.$eval('.private', e => e.textContent), /どこにも送られません/);
  assert.equal(await page.$eval('#language', e => e.textContent), 'English');
  // The drop area is reached by the keyboard, and Enter there opens the file input's chooser (held back here).
  await page.focus('#drop');
  // The listener is in place before the key is pressed: a key the page took first would open a real chooser.
  await page.evaluate(() => {
    window.chooserOpened = new Promise(resolve => {
      document.querySelector('#files').addEventListener('click', event => {
        event.preventDefault();
        resolve(event.target.multiple);
      }, {once: true});
    });
  });
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => window.chooserOpened), true);
  await page.close();
});

// The board simulator on a pseudo-terminal, and the page's serial port carried to it: what the page writes goes
// to the simulator's line, what the simulator answers comes back as the port's readable stream.
function startBoard(options) {
  const folder = fs.mkdtempSync(path.join(work, 'board-'));
  fs.copyFileSync(path.join(work, 'floppy.img'), path.join(folder, 'floppy.img'));
  const simulator = spawn(gwsim, ['floppy.img', 'board', '--log', 'board.log', ...options],
                          {cwd: folder, stdio: ['ignore', 'pipe', 'inherit']});
  return new Promise((resolve, reject) => {
    simulator.stdout.once('data', () => {
      const descriptor = fs.openSync(path.join(folder, 'board'), fs.constants.O_RDWR | fs.constants.O_NOCTTY);
      const line = new tty.ReadStream(descriptor);
      const received = [];
      line.on('data', bytes => received.push(bytes));
      resolve({
        folder,
        write: bytes => fs.writeSync(descriptor, Buffer.from(bytes)),
        take: () => {
          const bytes = Buffer.concat(received.splice(0));
          return [...bytes];
        },
        log: () => fs.readFileSync(path.join(folder, 'board.log'), 'utf8'),
        stop: () => new Promise(done => {
          line.destroy();
          simulator.once('exit', done);
          simulator.kill('SIGTERM');
        }),
      });
    });
    simulator.once('error', reject);
  });
}

// navigator.serial in the page: one port, the board's, whose bytes cross to the test through the page's bindings
// (to the board plugged in at the moment: plug.board).
async function serialStandIn(page, plug) {
  await page.exposeFunction('boardWrite', bytes => plug.board.write(bytes));
  await page.exposeFunction('boardTake', () => plug.board.take());
  await page.evaluateOnNewDocument(() => {
    const port = {
      readable: null,
      writable: null,
      rates: [],
      getInfo: () => ({usbVendorId: 0x1209, usbProductId: 0x4d69}),
      async open({baudRate}) {
        port.rates.push(baudRate);
        let open = true;
        port.readable = new ReadableStream({
          async pull(controller) {
            for (;;) {
              if (!open) return controller.close();
              const bytes = await window.boardTake();
              if (bytes.length) return controller.enqueue(new Uint8Array(bytes));
              await new Promise(resolve => setTimeout(resolve, 5));
            }
          },
          cancel() { open = false; },
        });
        port.writable = new WritableStream({write: chunk => window.boardWrite([...chunk])});
        port.close = async () => { open = false; };
      },
    };
    window.serialStandIn = port;
    Object.defineProperty(navigator, 'serial', {
      value: {requestPort: async () => port, getPorts: async () => [port]},
    });
  });
}

test('a board is read through Web Serial with the program\'s board code, and the drive is stopped', async () => {
  const board = await startBoard(['--damage', '0/9']);
  try {
    const page = await openPage(page => serialStandIn(page, {board}));
    await page.click('#read-floppy');
    await readEnded(page);
    const rows = await documentRows(page);
    assert.deepEqual(rows.slice(0, 2).map(row => row[2]), ['damaged (1 place)', 'whole']);
    // The capture is offered beside the documents.
    const captures = await page.$$eval('#captures a', links => links.map(link => link.download));
    assert.ok(captures.some(name => /^rupo-\d{8}-\d{6}\.scp$/.test(name)), captures.join(' '));
    assert.ok(captures.some(name => /^rupo-\d{8}-\d{6}\.imd$/.test(name)), captures.join(' '));
    // The board's protocol was reset through the line's rate, as a Greaseweazle takes it.
    assert.ok((await page.evaluate(() => window.serialStandIn.rates)).includes(10000));
    await page.close();
  } finally {
    await board.stop();
  }
  assert.match(board.log(), /Motor 0 off\nDeselect\nend: motor off, deselected\n$/);
});

const readsOf = log => (log.match(/^ReadFlux /gm) || []).length;
const cylindersRead = log => new Set([...log.matchAll(/^ReadFlux (\d+)/gm)].map(match => Number(match[1])));

// Until the board has done what is waited for, as long as it works: the hang guard's time of nothing gives up.
async function boardDid(board, done) {
  let seen = '';
  for (let idle = 0; idle < hangGuardMs; idle += 20) {
    const log = fs.existsSync(path.join(board.folder, 'board.log')) ? board.log() : '';
    if (done(log)) return;
    if (log !== seen) idle = 0, seen = log;
    await new Promise(resolve => setTimeout(resolve, 20));
  }
  throw new Error('the board did nothing more: ' + seen.slice(-300));
}

test('a drive without a floppy is said as the program says it, and stopped', async () => {
  const board = await startBoard(['--no-floppy']);
  try {
    const page = await openPage(page => serialStandIn(page, {board}));
    await page.click('#read-floppy');
    await readEnded(page);
    assert.equal(await page.$eval('#status', e => e.textContent), 'The disk could not be read: see the messages below.');
    assert.match(await page.$eval('#messages', e => e.textContent),
                 /^rupotxt: gw:serial0: no floppy in the drive, or the drive does not turn \(02h\)$/m);
    await page.close();
  } finally {
    await board.stop();
  }
  assert.match(board.log(), /Motor 0 off\nDeselect\nend: motor off, deselected\n$/);
});

test('Stop ends a read with the drive stopped, and the read goes on where it stopped', async () => {
  const plug = {board: await startBoard(['--slow-reads', '50'])};
  const page = await openPage(page => serialStandIn(page, plug));
  await page.click('#read-floppy');
  await boardDid(plug.board, log => readsOf(log) >= 30);
  // The picture of the read, live: its status line and the map so far.
  await page.waitForFunction(() => /cylinder \d+ of 76/.test(document.querySelector('#messages').textContent));
  await page.click('#stop-reading');
  await readEnded(page);
  const firstLog = (await plug.board.stop(), plug.board.log());
  assert.match(firstLog, /Motor 0 off\nDeselect\nend: motor off, deselected\n$/);
  const firstRead = cylindersRead(firstLog);
  assert.ok(firstRead.size < 77, 'stopped before the end');
  const captures = await page.$$eval('#captures a', links => links.map(link => link.download));
  assert.equal(captures.length, 2, captures.join(' '));
  // Going on: cylinder 0 again, to know the floppy, and only what the first read did not read.
  plug.board = await startBoard([]);
  try {
    assert.equal(await page.$eval('#go-on', button => button.hidden), false);
    await page.click('#go-on');
    await readEnded(page);
    assert.match(await page.$eval('#messages', e => e.textContent),
                 /read 77 cylinders, every sector read well \(with what earlier captures read\)/);
    assert.deepEqual((await documentRows(page)).map(row => row[2]), Array(6).fill('whole'));
  } finally {
    await plug.board.stop();
  }
  const readTwice = [...cylindersRead(plug.board.log())].filter(cylinder => firstRead.has(cylinder));
  assert.ok(readTwice.length <= 2, readTwice.join(' '));
  assert.match(plug.board.log(), /Motor 0 off\nDeselect\nend: motor off, deselected\n$/);
  await page.close();
});

// The page going away (its pagehide, as the tab closes) writes the drive's stop itself: the program gets no chance.
// The event is given before the tab closes, for the stand-in's bytes cross to the test only while the page lives.
test('the tab closing in the middle of a read stops the drive', async () => {
  const board = await startBoard(['--slow-reads', '20']);
  try {
    const page = await openPage(page => serialStandIn(page, {board}));
    await page.click('#read-floppy');
    await boardDid(board, log => readsOf(log) >= 10);
    await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false})));
    await boardDid(board, log => /Motor 0 off\nDeselect\n/.test(log));
    await page.close();
  } finally {
    await board.stop();
  }
  assert.match(board.log(), /Motor 0 off\nDeselect\nend: motor off, deselected\n$/);
});

test('no request went anywhere but the page\'s own server', () => {
  assert.ok(requests.length > 0);
  for (const url of requests) assert.ok(url.startsWith(origin + '/') || /^(data|blob):/.test(url), url);
});
