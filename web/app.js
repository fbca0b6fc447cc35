// The page: runs the programs of the WebAssembly module (orn.js) on the card
// file that the user opens, each run in a fresh instance with the file in its
// in-memory file system, and shows or downloads what comes back.
'use strict';

const state = { name: null, bytes: null, pairs: [], lookup: null, browserOem: 437, browserNote: '' };
// The module's files have names of the page's choosing, plain ASCII that no
// program reads as an option; messages show the user's names in their place.
const kSource = 'source.orn';
const kTarget = 'target.orn';
const $ = (id) => document.getElementById(id);
const ansiText = new TextDecoder('windows-1252');
const utf8Text = new TextDecoder('utf-8');

// The WebAssembly binary, read once out of the module's text: the module
// would otherwise fetch its own data: URL, a connection the page forbids.
let binary = null;
function wasmBinary() {
  if (!binary) {
    const text = document.getElementById('orn-module').textContent;
    let data = '';
    for (const m of text.matchAll(/data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/g)) {
      if (m[1].length > data.length) data = m[1];
    }
    binary = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
  }
  return binary;
}

// Runs one program: its output and exit status, and the files it leaves.
async function run(args, files, env) {
  const out = [];
  const err = [];
  let status = null;
  const module = await createOrnModule({
    wasmBinary: wasmBinary(),
    noInitialRun: true,
    print: () => {},
    printErr: () => {},
    onExit: (code) => { status = code; },
    quit: (code, toThrow) => { throw toThrow; },
    preRun: [(m) => {
      m.FS.init(() => null, (b) => { if (b !== null) out.push(b & 255); },
                (b) => { if (b !== null) err.push(b & 255); });
      Object.assign(m.ENV, env);
    }],
  });
  module.FS.mkdir('/work');
  module.FS.chdir('/work');
  for (const [name, bytes] of Object.entries(files)) module.FS.writeFile(name, bytes);
  try {
    module.callMain(args);
  } catch (e) {
    if (!e || e.name !== 'ExitStatus') throw e;
  }
  return {
    status,
    out: new Uint8Array(out),
    err: new Uint8Array(err),
    file: (name) => {
      try {
        return module.FS.readFile(name);
      } catch (e) {
        return null;
      }
    },
  };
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

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// The programs' messages, with the user's names for the module's.
function say(text, target) {
  let shown = text.replaceAll(kSource, state.name || kSource);
  if (target) shown = shown.replaceAll(kTarget, target);
  const box = $('messages');
  box.textContent = shown;
  // A Tab stop only when there is something to scroll.
  if (box.scrollHeight > box.clientHeight + 1) box.tabIndex = 0;
  else box.removeAttribute('tabindex');
}

// A text as the listing shows it: a control code as \xNN, and so the
// backslash doubled, so that neither NUL, ESC, DEL nor CR LF hides in a cell.
function shownText(text) {
  return text.replace(/[\\\x00-\x1f\x7f]/g, (c) => (c === '\\' ? '\\\\'
    : `\\x${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')}`));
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

function element(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (className) e.className = className;
  return e;
}

function showContents(doc) {
  const h = doc.header;
  const dl = $('header');
  dl.replaceChildren();
  const rows = [
    ['Title', h.title],
    ['Character set', `${h.signature} (code page ${h.declared_code_page} declared, ` +
      `texts shown in ${h.used_code_page})`],
    ['Version', `${h.version}, revision ${h.revision}`],
    ['Kind', h.kind],
    ['Slots', `${h.first_group_slots} + ${h.second_group_slots}, records of ${h.record_size} bytes`],
    ['Records', String(h.records)],
    ['Cards', String(doc.cards.length)],
    ['Free records', freeRecords(doc.free_list)],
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
  const body = $('cards').tBodies[0];
  body.replaceChildren();
  for (const card of doc.cards) {
    const tr = document.createElement('tr');
    const th = element('th', String(card.record));
    th.scope = 'row';
    tr.append(th);
    card.first_group.forEach((t) => tr.append(element('td', shownText(t))));
    card.second_group.forEach((t, i) =>
      tr.append(element('td', shownText(t), i === 0 ? 'group-start' : undefined)));
    body.append(tr);
  }
  $('contents').hidden = false;
}

// Lists the file as ornview decodes it; gives the document, or null.
async function list() {
  const r = await run(['ornview', '--json', kSource], { [kSource]: state.bytes }, environment());
  const problem = utf8Text.decode(r.err).trim();
  let doc = null;
  if (r.out.length) doc = JSON.parse(utf8Text.decode(r.out));
  if (doc) {
    showContents(doc);
    showProblem(doc.complete ? '' : doc.problem);
  } else {
    $('contents').hidden = true;
    showProblem(problem.replace(`ornview: ${kSource}: `, ''));
  }
  return doc;
}

async function open(file) {
  state.name = file.name;
  state.bytes = new Uint8Array(await file.arrayBuffer());
  $('file-name').textContent = `${file.name}, ${state.bytes.length} bytes`;
  say('');
  $('partial').hidden = true;
  const doc = await list();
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
  const r = await run(['orn2ansi', kSource, '/v', kTarget, '/y'], { [kSource]: state.bytes },
    environment());
  say(ansiText.decode(r.out), target);
  const bytes = r.file(kTarget);
  if (r.status === 0 && bytes) {
    download(bytes, target, 'application/octet-stream');
  } else if (bytes) {
    // Stopped at a damaged source: the target is a valid card file with the
    // cards copied so far, as the command line leaves it.
    state.partial = { bytes, name: target };
    $('partial').hidden = false;
  }
}

async function exportAs(kind, type) {
  const r = await run(['ornview', `--${kind}`, kSource], { [kSource]: state.bytes },
    environment());
  say(utf8Text.decode(r.err) || `Exported ${r.out.length} bytes.`);
  if (r.out.length) download(r.out, `${baseName(state.name)}.${kind}`, type);
}

async function check() {
  const r = await run(['ornview', '--check', kSource], { [kSource]: state.bytes },
    environment());
  say(utf8Text.decode(r.out) + utf8Text.decode(r.err));
}

async function rescue() {
  const target = `${baseName(state.name)}.rescued.orn`;
  const r = await run(['ornrescue', kSource, kTarget], { [kSource]: state.bytes },
    environment());
  say(utf8Text.decode(r.out) + utf8Text.decode(r.err), target);
  const bytes = r.file(kTarget);
  if (bytes) download(bytes, target, 'application/octet-stream');
}

const actions = ['convert', 'csv', 'json', 'check', 'rescue'];

// One thing at a time: the buttons wait while a program runs, and the page
// stays usable after a failure of its own.
function guarded(action) {
  return async () => {
    document.body.dataset.busy = 'true';
    for (const id of actions) $(id).disabled = true;
    if (action !== rescue) $('partial').hidden = true;
    try {
      await action();
    } catch (e) {
      say(`The page failed: ${e.message || e}`);
    } finally {
      for (const id of actions) $(id).disabled = !state.bytes;
      document.body.dataset.busy = 'false';
    }
  };
}

async function start() {
  // A module instance of its own for the code-page table, which the Linux
  // programs choose from the locale.
  state.lookup = await createOrnModule({ wasmBinary: wasmBinary(), noInitialRun: true,
    print: () => {}, printErr: () => {} });
  const table = state.lookup.ccall('orn_code_page_pairs', 'string', [], []);
  state.pairs = table.trim().split('\n').map((line) => {
    const [oem, ansi, locale] = line.split('\t');
    return { oem: Number(oem), ansi: Number(ansi), locale };
  });
  const select = $('code-page');
  for (const p of state.pairs) {
    select.append(new Option(`${p.oem} (to ANSI ${p.ansi}), as for ${p.locale}`, String(p.oem)));
  }
  // From the browser's language, through the same locale table.
  const language = (navigator.language || 'C').replace('-', '_');
  const packed = state.lookup.ccall('orn_code_pages_for_locale', 'number', ['string'], [language]);
  state.browserOem = Math.floor(packed / 65536);
  state.browserNote = `from the browser's language (${navigator.language})`;
  select.value = String(state.browserOem);
  $('code-page-note').textContent = state.browserNote;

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
  select.addEventListener('change', guarded(async () => {
    $('code-page-note').textContent = 'chosen';
    if (state.bytes) await list();
  }));
  $('convert').addEventListener('click', guarded(convert));
  $('csv').addEventListener('click', guarded(() => exportAs('csv', 'text/csv')));
  $('json').addEventListener('click', guarded(() => exportAs('json', 'application/json')));
  $('check').addEventListener('click', guarded(check));
  $('rescue').addEventListener('click', guarded(rescue));
  $('partial-download').addEventListener('click', () =>
    download(state.partial.bytes, state.partial.name, 'application/octet-stream'));
  $('partial-rescue').addEventListener('click', guarded(rescue));
  document.body.dataset.busy = 'false';
  document.body.dataset.ready = 'true';
}

start().catch((e) => say(`The page could not start: ${e.message || e}`));
