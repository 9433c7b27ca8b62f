// The page: the program itself (rupotxt-page.wasm) run on the disks given to the page, held in the page's memory,
// with the options of its command line. Each read is one run of the program, as a command would be: an export
// of every document, its record and its report page; nothing leaves this page.
'use strict';

const texts = {
  ja: {
    intro: 'ルポのフロッピーの文書を、ディスクイメージやフラックスの記録、Greaseweazle につないだドライブから読み、テキストにします。',
    private: 'ファイルはこのコンピューターの中だけで読まれます。どこにも送られません（このページは自分のファイルのほかに何も読み込みません）。',
    disks: 'ディスク',
    drop: 'ディスクイメージ、フラックスの記録、KryoFlux のフォルダをここにドロップしてください（Enter でファイルを選べます）。MOJITAB.FIL を一緒にドロップすると、それがコード表になります。',
    chooseFiles: 'ファイルを選ぶ:',
    chooseFolder: 'フォルダを選ぶ（KryoFlux）:',
    damage: '読めなかったセクタ',
    damageMark: '印の行を入れて続ける',
    damageSalvage: 'イメージに残るバイトをそのまま変換する（salvage）',
    damageStop: '文書をそこで終える（stop at damage）',
    options: '設定',
    merge: '複数のディスクは同じフロッピーを何度か読んだもの（merge）',
    encoding: 'ファイルの文字コード:',
    table: 'コード表:',
    tableExample: '見本の MOJITAB.FIL',
    tableDropped: 'ドロップされた MOJITAB.FIL',
    board: 'Greaseweazle',
    boardHelp: 'Greaseweazle につないだドライブのフロッピーを読みます（Chrome と Edge）。',
    readFloppy: 'フロッピーを読む',
    stopReading: '読むのをやめる',
    goOn: '続きを読む（前に読んだところはそのまま）',
    serialMissing: 'このブラウザーは Web Serial を使えません: Greaseweazle は Chrome か Edge で読めます。',
    noJspi: 'このブラウザーではこのページのプログラムが動きません（WebAssembly JavaScript Promise Integration が必要です）: Chrome か Edge の新しい版を使ってください。',
    result: '結果',
    reading: '読んでいます…',
    done: (disks, documents) => `${disks} 枚のディスク、${documents} 件の文書。`,
    failed: 'ディスクを読めませんでした。下のメッセージを見てください。',
    download: 'すべての文書を zip でダウンロード',
    capture: '記録をダウンロード:',
    number: '番号',
    name: '名前',
    state: '状態',
    text: 'テキスト',
    whole: '完全',
    damaged: n => `損傷あり（${n} か所）`,
    open: '開く',
    close: '閉じる',
    report: 'ディスクの報告',
    disk: 'ディスク',
  },
  en: {
    intro: 'Reads the documents of Rupo word-processor floppies from disk images, flux captures, or a drive on a Greaseweazle board, into text files.',
    private: 'The files are read on this computer only. Nothing is sent anywhere (this page loads nothing but its own files).',
    disks: 'Disks',
    drop: 'Drop disk images, flux captures or a KryoFlux folder here (Enter chooses files). A MOJITAB.FIL dropped with them is the code table.',
    chooseFiles: 'Choose files:',
    chooseFolder: 'Choose a folder (KryoFlux):',
    damage: 'Sectors that did not read',
    damageMark: 'a marker line, and the rest of the document',
    damageSalvage: 'the bytes the image still holds, converted as they are (salvage)',
    damageStop: 'the document ends there (stop at damage)',
    options: 'Options',
    merge: 'the disks are several reads of one floppy (merge)',
    encoding: 'Encoding of the files:',
    table: 'Code table:',
    tableExample: 'the example MOJITAB.FIL',
    tableDropped: 'the MOJITAB.FIL dropped',
    board: 'Greaseweazle',
    boardHelp: 'Reads the floppy in a drive on a Greaseweazle board (Chrome and Edge).',
    readFloppy: 'Read the floppy',
    stopReading: 'Stop reading',
    goOn: 'Go on reading (what was read is kept)',
    serialMissing: 'This browser has no Web Serial: a Greaseweazle is read in Chrome or Edge.',
    noJspi: 'The program of this page does not run in this browser (it needs WebAssembly JavaScript Promise Integration): use a recent Chrome or Edge.',
    result: 'Result',
    reading: 'Reading…',
    done: (disks, documents) => `${disks} disk${disks === 1 ? '' : 's'}, ${documents} document${documents === 1 ? '' : 's'}.`,
    failed: 'The disk could not be read: see the messages below.',
    download: 'Download every document as a zip',
    capture: 'Download the capture:',
    number: 'No.',
    name: 'Name',
    state: 'State',
    text: 'Text',
    whole: 'whole',
    damaged: n => `damaged (${n} place${n === 1 ? '' : 's'})`,
    open: 'Open',
    close: 'Close',
    report: 'Report of the disk',
    disk: 'Disk',
  },
};

const page = {
  language: (navigator.language || 'ja').startsWith('ja') ? 'ja' : 'en',
  disks: new Map(),     // name in the page's folder -> bytes
  table: null,          // a MOJITAB.FIL given with the disks
  captures: new Map(),  // a board's reads so far, kept for its resume and for download
  captureBase: null,    // the name of the board's last read, which a read that goes on takes again
  result: null,
  stop: false,         // the user asked the read to stop: it stays asked
  stopArriving: false,  // ... and a wait for the board is yet to be told, once, as a signal interrupts one
};

const $ = id => document.getElementById(id);
const say = (key, ...values) => {
  const text = texts[page.language][key];
  return typeof text === 'function' ? text(...values) : text;
};

function showTexts() {
  document.documentElement.lang = page.language;
  for (const element of document.querySelectorAll('[data-text]')) element.textContent = say(element.dataset.text);
  const other = page.language === 'ja' ? 'en' : 'ja';
  $('language').textContent = other === 'en' ? 'English' : '日本語';
  $('language').lang = other;
  $('table').textContent = say(page.table ? 'tableDropped' : 'tableExample');
  if (page.result) showResult(page.result);
}

// The host's services that take time: the browser's own SHA-256 and gzip, and the serial ports of Web Serial.
const serial = {
  ports: [],      // the ports the user chose for this page
  open: new Map(),  // handle -> {port, reader, writer, queue, waiting, gone}
  nextHandle: 1,
};

async function openPort(port, baudRate) {
  await port.open({baudRate});
  const line = {port, reader: port.readable.getReader(), writer: port.writable.getWriter(), queue: [], waiting: null,
                gone: false};
  (async () => {
    try {
      for (;;) {
        const {value, done} = await line.reader.read();
        if (done) break;
        line.queue.push(value);
        if (line.waiting) line.waiting();
      }
    } catch (error) {
      // the port went away
    }
    line.gone = true;
    if (line.waiting) line.waiting();
  })();
  return line;
}

async function closeLine(line) {
  try { await line.reader.cancel(); } catch (error) {}
  try { line.reader.releaseLock(); } catch (error) {}
  try { line.writer.releaseLock(); } catch (error) {}
  try { await line.port.close(); } catch (error) {}
}

// One gzip member from the start of the bytes: its unpacked chunks, and whether the browser's gzip failed after
// them (at bytes that follow the member, or at damage).
async function unpackMember(bytes, most) {
  const chunks = [];
  let size = 0;
  try {
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip')).getReader();
    for (;;) {
      const {value, done} = await reader.read();
      if (done) return {chunks, size, failed: false};
      size += value.length;
      if (size > most) {
        reader.cancel().catch(() => {});
        return {tooLarge: true};
      }
      chunks.push(value);
    }
  } catch (error) {
    return {chunks, size, failed: true};
  }
}

// Where the member that starts at start ends: after its trailer, which holds the CRC-32 and the size of what it
// unpacked to, and before the next member's signature (1f 8b 08); -1 when no trailer fits.
function memberEnd(bytes, start, member) {
  const crc = member.chunks.reduce((value, chunk) => crc32Continued(value, chunk), 0);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let end = start + 10; end + 8 <= bytes.length; ++end) {
    if (view.getUint32(end, true) !== crc || view.getUint32(end + 4, true) !== (member.size >>> 0)) continue;
    const next = end + 8;
    if (next + 3 <= bytes.length && bytes[next] === 0x1f && bytes[next + 1] === 0x8b && bytes[next + 2] === 8) {
      return next;
    }
  }
  return -1;
}

const host = {
  async sha256(bytes) { return new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)); },
  // Every member of the file, as zlib unpacks it for the program: the browser's gzip stops at the end of the
  // first, so each next member is found after the trailer of the one before (its CRC-32 and size).
  async gunzip(bytes, most) {
    const chunks = [];
    let total = 0;
    for (let at = 0; at < bytes.length;) {
      const member = await unpackMember(bytes.subarray(at), most - total);
      if (member.tooLarge) return {status: 2};
      chunks.push(...member.chunks);
      total += member.size;
      if (!member.failed) break;
      const next = memberEnd(bytes, at, member);
      if (next < 0) return {status: 1};
      at = next;
    }
    const whole = new Uint8Array(total);
    let place = 0;
    for (const chunk of chunks) whole.set(chunk, place), place += chunk.length;
    return {status: 0, bytes: whole};
  },
  serial: {
    ports: () => serial.ports.length,
    async open(index) {
      const port = serial.ports[index];
      if (!port) return -1;
      try {
        const handle = serial.nextHandle++;
        serial.open.set(handle, await openPort(port, 9600));
        return handle;
      } catch (error) {
        return -1;
      }
    },
    async send(handle, bytes) {
      const line = serial.open.get(handle);
      if (!line || line.gone) return 0;
      try {
        await line.writer.write(bytes);
        return 1;
      } catch (error) {
        return 0;
      }
    },
    async receive(handle, capacity, timeout) {
      const line = serial.open.get(handle);
      if (!line) return -1;
      const deadline = performance.now() + timeout;
      while (line.queue.length === 0 && !line.gone) {
        if (page.stopArriving) {
          page.stopArriving = false;
          return -2;
        }
        const left = deadline - performance.now();
        if (left <= 0) return 0;
        await new Promise(resolve => {
          const timer = setTimeout(resolve, Math.min(left, 100));
          line.waiting = () => { clearTimeout(timer); resolve(); };
        });
        line.waiting = null;
      }
      if (line.queue.length === 0) return -1;
      const first = line.queue[0];
      if (first.length <= capacity) return line.queue.shift();
      line.queue[0] = first.subarray(capacity);
      return first.slice(0, capacity);
    },
    // The line at another rate: Web Serial opens the port again at it (a Greaseweazle takes 10000 as a reset).
    async setRate(handle, baud) {
      const line = serial.open.get(handle);
      if (!line) return;
      await closeLine(line);
      try {
        serial.open.set(handle, await openPort(line.port, baud));
      } catch (error) {
        line.gone = true;
      }
    },
    drop(handle) {
      const line = serial.open.get(handle);
      if (line) line.queue.length = 0;
    },
    async close(handle) {
      const line = serial.open.get(handle);
      serial.open.delete(handle);
      if (line) await closeLine(line);
    },
  },
  stopRequested: () => page.stop,
  // A board's read draws its picture of the floppy on standard error as on a terminal: the page shows it so.
  stderrIsTerminal: false,
};

// The little of a terminal that the program's picture of a read uses: a carriage return, the cursor up (CSI n A),
// a line cleared to its end (CSI K) and what is below it (CSI J); other sequences (colours) are passed over.
function terminalScreen(text) {
  const lines = [''];
  let row = 0;
  let column = 0;
  const put = character => {
    const line = lines[row];
    lines[row] = line.slice(0, column).padEnd(column) + character + line.slice(column + 1);
    ++column;
  };
  for (let i = 0; i < text.length; ++i) {
    const character = text[i];
    if (character === '\n') {
      ++row, column = 0;
      if (row === lines.length) lines.push('');
    } else if (character === '\r') {
      column = 0;
    } else if (character === '\x1b' && text[i + 1] === '[') {
      const sequence = /^\x1b\[([?0-9;]*)([A-Za-z])/.exec(text.slice(i, i + 16));
      if (!sequence) continue;
      i += sequence[0].length - 1;
      const count = parseInt(sequence[1], 10) || 1;
      if (sequence[2] === 'A') row = Math.max(0, row - count);
      if (sequence[2] === 'K') lines[row] = lines[row].slice(0, column);
      if (sequence[2] === 'J') lines[row] = lines[row].slice(0, column), lines.length = row + 1;
    } else {
      put(character);
    }
  }
  return lines.join('\n');
}

// The tab closing in the middle of a read: the drive is stopped (Motor off, Deselect), as every other end of a
// read stops it through the program.
window.addEventListener('pagehide', () => {
  page.stop = true;
  for (const line of serial.open.values()) {
    if (line.gone) continue;
    line.writer.write(new Uint8Array([6, 4, 0, 0, 13, 2])).catch(() => {});
  }
});

const suspendingImports = ['rupotxt_web_sha256', 'rupotxt_web_gunzip', 'rupotxt_web_serial_open',
                           'rupotxt_web_serial_send', 'rupotxt_web_serial_receive', 'rupotxt_web_serial_set_rate',
                           'rupotxt_web_serial_close'];
// Compiled once, from bytes: a static host that serves .wasm under another type serves the page all the same.
const compiled = typeof WebAssembly.Suspending === 'function'
                     ? fetch('rupotxt-page.wasm').then(response => response.arrayBuffer()).then(WebAssembly.compile)
                     : null;

// One run of the program, as a command in a folder holding the files: its status, what it wrote on its standard
// streams, and the folder as it left it.
async function runProgram(args, files, onMessage) {
  const out = [];
  const err = [];
  let shown = null;
  const module = await createRupotxt({
    host,
    noInitialRun: true,
    stdin: () => null,
    stdout: byte => { if (byte !== null) out.push(byte); },
    stderr: byte => {
      if (byte === null) return;
      err.push(byte);
      // Shown as it comes, while the program waits on the board.
      if (onMessage && !shown) shown = setTimeout(() => {
        shown = null;
        onMessage(new TextDecoder().decode(new Uint8Array(err)));
      }, 50);
    },
    preRun: [module => {
      module.FS.mkdir('/disks');
      for (const [name, bytes] of files) {
        const parts = name.split('/');
        for (let i = 1; i < parts.length; ++i) {
          const folder = '/disks/' + parts.slice(0, i).join('/');
          if (!module.FS.analyzePath(folder).exists) module.FS.mkdir(folder);
        }
        module.FS.writeFile('/disks/' + name, bytes);
      }
      module.FS.chdir('/disks');
    }],
    instantiateWasm(imports, receive) {
      for (const name of suspendingImports) imports.env[name] = new WebAssembly.Suspending(imports.env[name]);
      compiled.then(wasm => WebAssembly.instantiate(wasm, imports)).then(instance => receive(instance));
      return {};
    },
  });
  const argv = ['rupotxt', ...args];
  const pointers = module._malloc(4 * (argv.length + 1));
  argv.forEach((word, i) => {
    const size = module.lengthBytesUTF8(word) + 1;
    const place = module._malloc(size);
    module.stringToUTF8(word, place, size);
    module.HEAPU32[(pointers >> 2) + i] = place;
  });
  module.HEAPU32[(pointers >> 2) + argv.length] = 0;
  let status;
  try {
    status = await WebAssembly.promising(module.asm.main)(argv.length, pointers);
  } catch (error) {
    if (!error || error.name !== 'ExitStatus') throw error;
    status = error.status;
  }
  clearTimeout(shown);
  return {status, out: new Uint8Array(out), err: new TextDecoder().decode(new Uint8Array(err)), fs: module.FS};
}

// Every file under a folder of the run's, by its path in the folder.
function filesUnder(fs, folder, prefix = '') {
  const found = [];
  if (!fs.analyzePath(folder).exists) return found;
  for (const name of fs.readdir(folder).sort()) {
    if (name === '.' || name === '..') continue;
    const path = folder + '/' + name;
    if (fs.isDir(fs.stat(path).mode)) {
      found.push(...filesUnder(fs, path, prefix + name + '/'));
    } else {
      found.push({name: prefix + name, bytes: fs.readFile(path)});
    }
  }
  return found;
}

function options() {
  const args = [];
  const damage = document.querySelector('input[name="damage"]:checked').value;
  if (damage === 'salvage') args.push('--salvage');
  if (damage === 'stop') args.push('--stop-at-damage');
  args.push('--encoding', $('encoding').value);
  return args;
}

// The disks as the command line names them: a KryoFlux set by its folder, or by its first file.
function diskArguments() {
  const names = [...page.disks.keys()];
  const sets = new Set();
  const disks = [];
  for (const name of names) {
    const slash = name.lastIndexOf('/');
    if (slash >= 0) {
      const folder = name.slice(0, slash);
      if (!sets.has(folder)) sets.add(folder), disks.push(folder);
      continue;
    }
    if (/\d\d\.\d\.raw$/i.test(name)) {
      if (!sets.has('.')) sets.add('.'), disks.push(name);
      continue;
    }
    disks.push(name);
  }
  return disks;
}

async function codeTable() {
  if (page.table) return page.table;
  return new Uint8Array(await (await fetch('MOJITAB.FIL')).arrayBuffer());
}

// Reads one after another: an option changed during a read reads again once it has ended.
let reads = Promise.resolve();
function read(disks, board = null) {
  reads = reads.then(() => readNow(disks, board), () => readNow(disks, board));
  return reads;
}

async function readNow(disks, board) {
  if (!compiled) {
    $('status').textContent = say('noJspi');
    return;
  }
  $('status').textContent = say('reading');
  $('messages').hidden = false;
  $('messages').textContent = '';
  $('download').disabled = true;
  const files = new Map(page.disks);
  for (const [name, bytes] of page.captures) files.set(name, bytes);
  files.set('MOJITAB.FIL', await codeTable());
  const args = ['--export', 'out', '--report', 'report', ...options()];
  if ($('merge').checked && disks.length > 1) args.push('--merge');
  if (board) args.push('--capture', board);
  host.stderrIsTerminal = board !== null;
  const shown = text => { $('messages').textContent = board ? terminalScreen(text) : text; };
  const run = await runProgram([...args, ...disks], files, shown);
  host.stderrIsTerminal = false;
  shown(run.err);
  // A board's read leaves its capture in the folder: kept for a read that goes on from it, and offered.
  for (const file of filesUnder(run.fs, '/disks')) {
    if (!file.name.includes('/') && /\.(scp|imd)$/.test(file.name) && !files.has(file.name)) {
      page.captures.set(file.name, file.bytes);
    }
  }
  page.result = resultOf(run);
  showResult(page.result);
}

function resultOf(run) {
  const exported = filesUnder(run.fs, '/disks/out');
  const reportIndex = run.fs.analyzePath('/disks/report/index.json').exists
                          ? JSON.parse(run.fs.readFile('/disks/report/index.json', {encoding: 'utf8'}))
                          : {disks: []};
  const disks = [];
  for (const record of exported.filter(file => /^[^/]+\/rupotxt\.json$/.test(file.name))) {
    const folder = record.name.slice(0, record.name.indexOf('/'));
    const facts = JSON.parse(new TextDecoder().decode(record.bytes));
    const reported = reportIndex.disks.find(disk => disk.identity === facts.identity);
    const pagePath = reported ? `/disks/report/${reported.page}.html` : null;
    disks.push({
      folder,
      name: facts.source.path || folder,
      documents: facts.documents,
      report: pagePath && run.fs.analyzePath(pagePath).exists ? run.fs.readFile(pagePath, {encoding: 'utf8'}) : null,
    });
  }
  return {status: run.status, exported, disks, encoding: $('encoding').value};
}

function showResult(result) {
  const documents = result.disks.reduce((sum, disk) => sum + disk.documents.length, 0);
  $('status').textContent = result.disks.length ? say('done', result.disks.length, documents) : say('failed');
  $('download').disabled = result.exported.length === 0;
  const area = $('results');
  area.textContent = '';
  for (const disk of result.disks) {
    const section = document.createElement('section');
    section.className = 'disk';
    const heading = document.createElement('h3');
    heading.textContent = `${say('disk')}: ${disk.name}`;
    section.append(heading);
    const table = document.createElement('table');
    const head = table.createTHead().insertRow();
    for (const key of ['number', 'name', 'state', 'text']) {
      const cell = document.createElement('th');
      cell.scope = 'col';
      cell.textContent = say(key);
      head.append(cell);
    }
    const body = table.createTBody();
    for (const document_ of disk.documents) {
      const row = body.insertRow();
      row.insertCell().textContent = document_.number;
      row.insertCell().textContent = document_.name;
      const state = row.insertCell();
      const damaged = document_.damage.length;
      state.textContent = damaged ? say('damaged', damaged) : say('whole');
      state.className = damaged ? 'state-damaged' : 'state-whole';
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = say('open');
      button.setAttribute('aria-label', `${say('open')}: ${document_.name}`);
      button.addEventListener('click', () => openText(result, disk, document_));
      row.insertCell().append(button);
    }
    section.append(table);
    if (disk.report) {
      const frame = document.createElement('iframe');
      frame.title = `${say('report')}: ${disk.name}`;
      frame.setAttribute('sandbox', '');
      frame.srcdoc = reportInFrame(disk.report);
      section.append(frame);
    }
    area.append(section);
  }
  const captures = $('captures');
  captures.textContent = '';
  if (page.captures.size) captures.append(say('capture'), ' ');
  for (const [name, bytes] of page.captures) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes]));
    link.download = name;
    link.textContent = name;
    captures.append(link, ' ');
  }
}

// A disk's report page as its frame shows it. The page links to the report's other pages (the index of every disk),
// which stay in the program's folder: in a frame of this page such a link would open this page itself in it. Those
// links are their words alone; a link within the page itself stays.
function reportInFrame(html) {
  const report = new DOMParser().parseFromString(html, 'text/html');
  for (const link of report.querySelectorAll('a[href]')) {
    if (!link.getAttribute('href').startsWith('#')) link.replaceWith(...link.childNodes);
  }
  return '<!DOCTYPE html>\n' + report.documentElement.outerHTML;
}

function openText(result, disk, document_) {
  const file = result.exported.find(entry => entry.name === `${disk.folder}/${document_.file}`);
  if (!file) return;
  const decoder = new TextDecoder(result.encoding === 'utf-8' ? 'utf-8' : 'shift_jis');
  $('viewer-heading').textContent = `${disk.name}: ${document_.name}`;
  $('text').textContent = decoder.decode(file.bytes);
  $('viewer').hidden = false;
  $('text').focus();
}

function downloadZip() {
  const result = page.result;
  if (!result) return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(makeZip(result.exported, new Date()));
  link.download = 'rupotxt-export.zip';
  document.body.append(link);
  link.click();
  link.remove();
}

async function takeFiles(entries) {
  for (const {path, file} of entries) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (/(^|\/)MOJITAB\.FIL$/i.test(path)) {
      page.table = bytes;
      continue;
    }
    page.disks.set(path, bytes);
  }
  showTexts();
  if (page.disks.size) await read(diskArguments());
}

// What a drop holds: files, and folders (a KryoFlux set) with their files.
async function droppedEntries(items) {
  const entries = [];
  const walk = async (entry, prefix) => {
    if (entry.isFile) {
      entries.push({path: prefix + entry.name, file: await new Promise((resolve, reject) => entry.file(resolve, reject))});
    } else if (entry.isDirectory) {
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (!batch.length) break;
        for (const child of batch) await walk(child, prefix + entry.name + '/');
      }
    }
  };
  for (const item of [...items].map(item => item.webkitGetAsEntry()).filter(Boolean)) await walk(item, '');
  return entries;
}

// The name of a board's read, as the program names one by default: rupo-YYYYMMDD-HHMMSS.
function captureName(date) {
  const two = number => String(number).padStart(2, '0');
  return `rupo-${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}-` +
         `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
}

// A read of the floppy in the board's drive; one that goes on takes the last read's name, so that the program
// reads only what that read did not.
async function readFloppy(goOn) {
  if (!('serial' in navigator)) return;
  let port;
  try {
    port = await navigator.serial.requestPort({filters: [{usbVendorId: 0x1209, usbProductId: 0x4d69}]});
  } catch (error) {
    return;  // no port chosen
  }
  if (!serial.ports.includes(port)) serial.ports.push(port);
  page.stop = page.stopArriving = false;
  if (!goOn || !page.captureBase) page.captureBase = captureName(new Date());
  $('read-floppy').disabled = $('go-on').disabled = true;
  $('stop-reading').disabled = false;
  try {
    await read([`gw:serial${serial.ports.indexOf(port)}`], page.captureBase);
  } finally {
    $('read-floppy').disabled = $('go-on').disabled = false;
    $('stop-reading').disabled = true;
    $('go-on').hidden = ![...page.captures.keys()].some(name => name.startsWith(page.captureBase));
  }
}

function start() {
  $('language').addEventListener('click', () => {
    page.language = page.language === 'ja' ? 'en' : 'ja';
    showTexts();
  });
  const drop = $('drop');
  drop.addEventListener('click', () => $('files').click());
  drop.addEventListener('keydown', event => {
    if (event.key === 'Enter' || event.key === ' ') event.preventDefault(), $('files').click();
  });
  drop.addEventListener('dragover', event => { event.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', async event => {
    event.preventDefault();
    drop.classList.remove('over');
    await takeFiles(await droppedEntries(event.dataTransfer.items));
  });
  $('files').addEventListener('change', event =>
    takeFiles([...event.target.files].map(file => ({path: file.name, file}))));
  $('folder').addEventListener('change', event =>
    takeFiles([...event.target.files].map(file => ({path: file.webkitRelativePath || file.name, file}))));
  for (const control of document.querySelectorAll('input[name="damage"], #merge, #encoding')) {
    control.addEventListener('change', () => { if (page.disks.size) read(diskArguments()); });
  }
  $('download').addEventListener('click', downloadZip);
  $('close-viewer').addEventListener('click', () => { $('viewer').hidden = true; });
  $('read-floppy').addEventListener('click', () => readFloppy(false));
  $('go-on').addEventListener('click', () => readFloppy(true));
  $('stop-reading').addEventListener('click', () => { page.stop = page.stopArriving = true; });
  if (!('serial' in navigator)) {
    $('read-floppy').disabled = true;
    $('serial-missing').hidden = false;
  }
  showTexts();
  if (!compiled) $('status').textContent = say('noJspi');
  document.body.dataset.ready = '1';
}

start();
