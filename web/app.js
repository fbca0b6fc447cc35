// The page: hands the card file that the user opens to its worker
// (worker.js), which runs the programs of the WebAssembly module on it, and
// shows or downloads what comes back. This thread only draws.
'use strict';

const state = { name: null, doc: null, total: 0, shown: 0, pairs: [], browserOem: 437, browserNote: '',
  offered: [] };
// The module's files have names of the page's choosing, plain ASCII that no
// program reads as an option; messages show the user's names in their place.
const kSource = 'source.orn';
const kTarget = 'target.orn';
const $ = (id) => document.getElementById(id);
const ansiText = new TextDecoder('windows-1252');
const utf8Text = new TextDecoder('utf-8');

// The worker that runs the programs, made from the module's text and its own,
// both inside the page; requests to it are answered in order of their ids.
let worker = null;
let nextId = 1;
const waiting = new Map();

function startWorker() {
  const text = (id) => document.getElementById(id).textContent;
  const url = URL.createObjectURL(new Blob([text('orn-module'), '\n', text('orn-worker')],
    { type: 'text/javascript' }));
  worker = new Worker(url);
  URL.revokeObjectURL(url);
  worker.onmessage = (e) => {
    if (e.data.type === 'found') {
      found(e.data);
      return;
    }
    const { resolve, reject } = waiting.get(e.data.id);
    waiting.delete(e.data.id);
    if (e.data.error !== undefined) reject(new Error(e.data.error));
    else resolve(e.data.result);
  };
}

function ask(type, data = {}) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, type, ...data });
  });
}

// A long task shows that it goes on: after half a second, a bar and the time.
async function working(what, promise) {
  const began = performance.now();
  const bar = $('progress');
  const tick = () => {
    const seconds = (performance.now() - began) / 1000;
    if (seconds < 0.5) return;
    bar.hidden = false;
    $('progress-text').textContent = `${what}… ${seconds.toFixed(1)} s`;
  };
  const timer = setInterval(tick, 250);
  try {
    return await promise;
  } finally {
    clearInterval(timer);
    bar.hidden = true;
  }
}

// Runs one program on the source, by the module's names; options as the
// worker's run takes them. A test may slow every run (data-test-delay, in
// milliseconds) to see what a long one shows.
function run(what, args, options = {}) {
  const delay = Number(document.body.dataset.testDelay || 0);
  return working(what, ask('run', { args, env: environment(), delay, ...options }));
}

function chosenPair() {
  return state.pairs.find((p) => String(p.oem) === $('code-page').value) || state.pairs[0];
}

// The locale that gives the chosen pair, as LC_ALL gives it on Linux.
function environment() {
  return { LC_ALL: chosenPair().locale };
}

function baseName(name) {
  return name.replace(/\.orn$/i, '');
}

// The blob comes made from the worker: this thread copies no large file.
function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// The programs' messages, with the user's names for the module's: the
// source's, and those of names, pairs of the module's name and the user's.
function say(text, names = []) {
  let shown = text;
  for (const [module, user] of [[kSource, state.name || kSource], ...names]) {
    shown = shown.replaceAll(module, user);
  }
  const box = $('messages');
  box.textContent = shown;
  // A Tab stop only when there is something to scroll.
  if (box.scrollHeight > box.clientHeight + 1) box.tabIndex = 0;
  else box.removeAttribute('tabindex');
}

// "none", or the count with the record numbers beside it.
function freeRecords(list) {
  if (!list.length) return 'none';
  return `${list.length} (record${list.length > 1 ? 's' : ''} ${list.join(', ')})`;
}

function showProblem(text) {
  $('problem').hidden = !text;
  $('problem').textContent = text ? `This file breaks a rule of the card file format: ${text}` : '';
}

// What the buttons offer for the file open: nothing without one, Check only
// for a file that is no card file (and Rescue when ornrescue would still
// make a file of it), no Convert for one already in ANSI.
function offer(doc, rescuable) {
  const all = ['convert', 'csv', 'json', 'check', 'rescue'];
  if (!state.name) state.offered = [];
  else if (!doc) state.offered = rescuable ? ['check', 'rescue'] : ['check'];
  else if (doc.header.signature === 'ANSI') state.offered = all.filter((id) => id !== 'convert');
  else state.offered = all;
}

function element(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (className) e.className = className;
  return e;
}

// count is null while the whole file is still being read; listing is the
// worker's number of this listing, whose rows alone the table shows.
function showContents(doc, title, count, listing, rowsCount = 0) {
  const h = doc.header;
  const dl = $('header');
  dl.replaceChildren();
  const rows = [
    ['Title', title],
    ['Character set', `${h.signature} (code page ${h.declared_code_page} declared, ` +
      `texts shown in ${h.used_code_page})`],
    ['Version', `${h.version}, revision ${h.revision}`],
    ['Kind', h.kind],
    ['Slots', `${h.first_group_slots} + ${h.second_group_slots}, records of ${h.record_size} bytes`],
    ['Records', String(h.records)],
    ['Cards', count === null ? 'counting…' : String(count)],
    ['Free records', count === null ? '…' : freeRecords(doc.free_list)],
  ];
  for (const [term, value] of rows) {
    dl.append(element('dt', term), element('dd', value));
  }
  const head = document.createElement('tr');
  head.append(element('th', 'Record'));
  const slots = h.first_group_slots + h.second_group_slots;
  for (let i = 1; i <= slots; i++) {
    const group = i <= h.first_group_slots ? 1 : 2;
    const start = i === h.first_group_slots + 1 ? 'group-start' : undefined;
    const th = element('th', `Slot ${i} (group ${group})`, start);
    th.scope = 'col';
    head.append(th);
  }
  $('cards').tHead.replaceChildren(head);
  state.doc = doc;
  state.listing = listing;
  state.total = count === null ? rowsCount : count;
  state.shown = state.total;
  $('search').value = '';
  $('found').textContent = '';
  $('csv-found').hidden = true;
  $('json-found').hidden = true;
  $('contents').hidden = false;
  $('rows').scrollTop = 0;
  // Drawn anew even where the scroll position is the same: the rows are
  // another listing's.
  redraw();
}

// The table is virtual: the document holds the rows in view only, which the
// worker gives; the scroll area is as tall as every row would make it (up to
// what a browser lays out, past which a pixel stands for several rows).
const kRowHeight = 28;
const kMostPixels = 15000000;
let drawn = { first: -1, count: 0, version: 0 };
let version = 0;

function draw() {
  const view = $('rows');
  const shown = state.shown;
  const table = $('cards');
  const head = table.tHead.offsetHeight + (table.caption ? table.caption.offsetHeight : 0);
  const height = Math.min(shown * kRowHeight, kMostPixels) + head;
  $('sizer').style.height = `${height}px`;
  const inView = Math.ceil(view.clientHeight / kRowHeight) + 2;
  const room = Math.max(1, height - view.clientHeight);
  const first = Math.max(0, Math.min(shown - inView,
    Math.floor(view.scrollTop / room * Math.max(0, shown - inView + 1))));
  const firstRow = Math.max(0, first);
  if (drawn.first === firstRow && drawn.count === inView && drawn.version === version) return;
  drawn = { first: firstRow, count: inView, version };
  const asked = version;
  state.drawing = ask('rows', { from: firstRow, count: inView, listing: state.listing }).then(({ rows, listing }) => {
    if (asked !== version || drawn.first !== firstRow || listing !== state.listing || !rows) return;
    const body = $('cards').tBodies[0];
    const trs = rows.map((card) => {
      const tr = document.createElement('tr');
      const th = element('th', String(card.record));
      th.scope = 'row';
      tr.append(th);
      const h = state.doc.header;
      card.texts.forEach((t, i) =>
        tr.append(element('td', t, i === h.first_group_slots ? 'group-start' : undefined)));
      return tr;
    });
    body.replaceChildren(...trs);
    table.style.top = `${Math.max(0, Math.min(view.scrollTop, height - head - trs.length * kRowHeight))}px`;
    document.body.dataset.rows = String(version);
  });
}

function redraw() {
  version++;
  draw();
}

// What the worker found so far for the search typed.
function found({ count, done, active }) {
  state.shown = count;
  $('found').textContent = active
    ? `${count} card${count === 1 ? '' : 's'} found${done ? '' : ', still looking'}`
    : '';
  $('csv-found').hidden = !active || !done;
  $('json-found').hidden = !active || !done;
  redraw();
  const typed = $('search').value;
  if (done) state.drawing.then(() => { document.body.dataset.searched = typed; });
}

let searchTimer = null;
function searchTyped() {
  clearTimeout(searchTimer);
  delete document.body.dataset.searched;
  searchTimer = setTimeout(() => ask('search', { text: $('search').value }), 150);
}

// Lists the file as ornview decodes it; gives the document, or null.
// A listing that a later one overtook gives undefined.
async function list(reply) {
  state.listedPage = $('code-page').value;
  const r = reply || await working('Reading the file', ask('list', { env: environment() }));
  if (r.superseded) return undefined;
  const problem = r.err.trim();
  offer(r.doc, r.rescuable);
  // Whether the programs read the user's file, or a file a program made;
  // and how many times the user's file was read.
  document.body.dataset.source = r.fromFile ? 'file' : 'bytes';
  document.body.dataset.fileReads = String(r.fileReads);
  if (r.doc) {
    showContents(r.doc, r.title, r.count, r.listing);
    showProblem(r.doc.complete ? '' : r.doc.problem);
    await state.drawing;
  } else {
    $('contents').hidden = true;
    state.doc = null;
    $('problem').hidden = false;
    $('problem').textContent = `${state.name} is not a card file: ` +
      `${problem.replace(`ornview: ${kSource}: `, '')}. Only Check can be used on it.`;
  }
  return r.doc;
}

// The first rows come from a first look at the file, shown while the
// worker reads the whole for the count, the free list and the rules.
const kFirstCards = 100;

async function open(file) {
  say('');
  const reading = working('Reading the file', (async () => {
    state.listedPage = $('code-page').value;
    const first = await ask('open', { file, env: environment(), firstCards: kFirstCards });
    if (!first.firstOnly) return first;
    state.name = file.name;
    $('file-name').textContent = `${file.name}, ${file.size} bytes`;
    showProblem('');
    showContents(first.doc, first.title, null, first.listing, first.count);
    return ask('list', { env: environment() });
  })());
  await opened(file.name, file.size, await reading);
}

// Shows the file the worker now holds, as listed in reply, in the code page
// it declares.
async function opened(name, size, reply) {
  state.name = name;
  state.size = size;
  $('file-name').textContent = `${name}, ${size} bytes`;
  $('partial').hidden = true;
  const doc = await list(reply);
  if (doc === undefined) return;
  // The code page the file declares, when it is an OEM one offered here,
  // else the one of the browser's language.
  const declared = doc && doc.header.signature === 'OEM' &&
    state.pairs.find((p) => p.oem === doc.header.declared_code_page);
  const oem = declared ? declared.oem : state.browserOem;
  $('code-page-note').textContent = declared ? 'as the file declares' : state.browserNote;
  if (String(oem) !== $('code-page').value) {
    $('code-page').value = String(oem);
    await list();
  }
}

async function convert() {
  let target = `${baseName(state.name)}.ansi.orn`;
  if (target === state.name) target = `${baseName(state.name)}.converted.orn`;
  const r = await run('Converting', ['orn2ansi', kSource, '/v', kTarget, '/y'], { target: true });
  say(ansiText.decode(r.out), [[kTarget, target]]);
  if (r.status === 0 && r.target) {
    download(r.target, target);
  } else if (r.target) {
    // Stopped at a damaged source: the target is a valid card file with the
    // cards copied so far, as the command line leaves it.
    state.partial = { blob: r.target, name: target };
    $('partial').hidden = false;
  }
}

async function exportAs(kind) {
  const r = await run('Exporting', ['ornview', `--${kind}`, kSource], { outFile: true });
  say(utf8Text.decode(r.err) || `Exported ${r.outSize} bytes.`);
  if (r.outSize) download(r.outFile, `${baseName(state.name)}.${kind}`);
}

// The cards found only: a file of its own name, so that it is not taken for
// the whole file's export.
async function exportFound(kind) {
  const { blob, size } = await ask('found', { kind });
  say(`Exported the ${state.shown} cards found (${size} bytes).`);
  download(blob, `${baseName(state.name)}.found.${kind}`);
}

async function check() {
  const r = await run('Checking', ['ornview', '--check', kSource]);
  say(utf8Text.decode(r.out) + utf8Text.decode(r.err));
}

// Rescue downloads the rescued file and opens it in the page, ready to be
// converted or exported.
async function rescue() {
  const target = `${baseName(state.name)}.rescued.orn`;
  const r = await run('Rescuing', ['ornrescue', kSource, kTarget], { target: true, open: true });
  const messages = utf8Text.decode(r.out) + utf8Text.decode(r.err);
  say(messages, [[kTarget, target]]);
  if (r.target) {
    download(r.target, target);
    await opened(target, r.target.size, r.listed);
  }
}

// ornimport on a CSV or JSON file: the card file it makes is downloaded,
// named as the source without its extension. The code page it takes by
// default is the chosen pair's, through the locale, as on the command line.
async function importFile(file) {
  const target = `${file.name.replace(/\.(csv|json)$/i, '')}.orn`;
  const r = await working('Importing', ask('import', { file, env: environment() }));
  say(utf8Text.decode(r.out) + utf8Text.decode(r.err), [[r.name, file.name], [kTarget, target]]);
  if (r.status === 0 && r.target) download(r.target, target);
}

const actions = ['convert', 'csv', 'json', 'check', 'rescue', 'csv-found', 'json-found'];

// The module's start, which every action waits for: the controls take a file
// or a choice from the moment the page shows.
let started = null;
let ready = false;

async function startedModule() {
  if (ready) return;
  const bar = $('progress');
  bar.hidden = false;
  $('progress-text').textContent = 'Starting…';
  try {
    await started;
  } finally {
    bar.hidden = true;
  }
}

// One thing at a time: the buttons wait while a program runs, and the page
// stays usable after a failure of its own.
function guarded(action) {
  return async () => {
    document.body.dataset.busy = 'true';
    for (const id of actions) $(id).disabled = true;
    if (action !== rescue) $('partial').hidden = true;
    try {
      await startedModule();
      await action();
    } catch (e) {
      say(`The page failed: ${e.message || e}`);
    } finally {
      for (const id of actions) $(id).disabled = !state.offered.includes(id) && !id.endsWith('-found');
      document.body.dataset.busy = 'false';
    }
  };
}

// The code page chosen, by mouse or keyboard (some browsers send input
// alone, some change alone, some both): the listing again, once for each
// new choice, one after the other.
let choosing = Promise.resolve();
const chosen = guarded(async () => {
  if ($('code-page').value === state.listedPage) return;
  $('code-page-note').textContent = 'chosen';
  if (state.name) await list();
  else state.listedPage = $('code-page').value;
});

function wire() {
  const input = $('file');
  input.addEventListener('change', guarded(() => input.files.length && open(input.files[0])));
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    if (e.dataTransfer.files.length) guarded(() => open(e.dataTransfer.files[0]))();
  });
  const select = $('code-page');
  for (const event of ['input', 'change']) {
    select.addEventListener(event, () => { choosing = choosing.then(chosen); });
  }
  $('convert').addEventListener('click', guarded(convert));
  $('csv').addEventListener('click', guarded(() => exportAs('csv')));
  $('json').addEventListener('click', guarded(() => exportAs('json')));
  $('csv-found').addEventListener('click', guarded(() => exportFound('csv')));
  $('json-found').addEventListener('click', guarded(() => exportFound('json')));
  const imported = $('import');
  imported.addEventListener('change', guarded(async () => {
    if (imported.files.length) await importFile(imported.files[0]);
    imported.value = '';
  }));
  $('check').addEventListener('click', guarded(check));
  $('rescue').addEventListener('click', guarded(rescue));
  $('partial-download').addEventListener('click', () =>
    download(state.partial.blob, state.partial.name));
  $('partial-rescue').addEventListener('click', guarded(rescue));
  $('rows').addEventListener('scroll', () => draw(), { passive: true });
  window.addEventListener('resize', () => draw());
  $('search').addEventListener('input', searchTyped);
}

async function start() {
  startWorker();
  const module = document.getElementById('orn-module').textContent;
  let binary = '';
  for (const m of module.matchAll(/data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/g)) {
    if (m[1].length > binary.length) binary = m[1];
  }
  const { pairs } = await ask('init', { binary });
  state.pairs = pairs.trim().split('\n').map((line) => {
    const [oem, ansi, locale] = line.split('\t');
    return { oem: Number(oem), ansi: Number(ansi), locale };
  });
  const select = $('code-page');
  for (const p of state.pairs) {
    select.append(new Option(`${p.oem} (to ANSI ${p.ansi}), as for ${p.locale}`, String(p.oem)));
  }
  // From the browser's language, through the same locale table.
  const language = (navigator.language || 'C').replace('-', '_');
  const { packed } = await ask('pages', { locale: language });
  state.browserOem = Math.floor(packed / 65536);
  state.browserNote = `from the browser's language (${navigator.language})`;
  select.value = String(state.browserOem);
  state.listedPage = select.value;
  $('code-page-note').textContent = state.browserNote;
  ready = true;
  document.body.dataset.ready = 'true';
}

wire();
document.body.dataset.busy = 'false';
started = start();
started.catch((e) => say(`The page could not start: ${e.message || e}`));
