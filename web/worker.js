// The page's worker, made from the module's text followed by this one: it
// runs the programs of the module on the file the user opened and passes on
// what the module's view of the file gives (the rows in view, the search,
// the cards found), so that the page's own thread only draws the rows in
// view and never waits on a program. It keeps no card's text.
//
// The module is compiled once; each run gets a fresh instance of it, as a
// program gets a fresh process on the command line.
'use strict';

const kSource = 'source.orn';
const kTarget = 'target.orn';
const kStdout = '/work/stdout';

let compiled = null;
let lookup = null;
// The source's bytes: the user's file, read once when it is opened, or the
// file a rescue made. Every run's file system is given these same bytes,
// not a copy; no program writes its source.
let source = null;
// How many times the user's file was read, for the tests to see.
let fileReads = 0;
// Whether the source is the user's file (else a file a program made).
let sourceIsFile = false;
// The listing the table shows: a number of its own, so that the page can
// tell the rows of this listing from those of the one before.
let listing = 0;
// The instance that reads the file shown for the table (orn_view_open): it
// holds the cards' record numbers and the search's, and gives the rows.
let viewer = null;
let searchRun = 0;

function fresh(env) {
  const err = [];
  const state = { status: null };
  return createOrnModule({
    noInitialRun: true,
    print: () => {},
    printErr: () => {},
    // Every instance shares the one compiled module.
    wasmOffsetData: {},
    instantiateWasm: (imports, done) => {
      WebAssembly.instantiate(compiled, imports).then((instance) => done(instance, compiled));
      return {};
    },
    onExit: (code) => { state.status = code; },
    quit: (code, toThrow) => { throw toThrow; },
    preRun: [(m) => {
      m.FS.init(() => null, () => {}, (b) => { if (b !== null) err.push(b & 255); });
      Object.assign(m.ENV, env || {});
    }],
  }).then((module) => ({ module, err, state }));
}

// Standard output, gathered in blocks: a file of the in-memory file system
// grows by copies of itself and is copied again to be read back, which for
// an export of a large file took a tenth of its time. Each block, once full,
// goes into a Blob of its own and the block is used again, so that an export
// is held once, in its Blobs, and not a second time in blocks waiting to be
// collected.
function gatherer() {
  const kBlock = 1 << 22;
  const blobs = [];
  const block = new Uint8Array(kBlock);
  let used = 0;
  const blob = () => new Blob([...blobs, block.slice(0, used)]);
  return {
    write(bytes) {
      for (let done = 0; done < bytes.length;) {
        if (used === block.length) {
          blobs.push(new Blob([block]));
          used = 0;
        }
        const n = Math.min(bytes.length - done, block.length - used);
        block.set(bytes.subarray(done, done + n), used);
        used += n;
        done += n;
      }
    },
    size: () => blobs.length * kBlock + used,
    blob,
    // The bytes, for output small enough to be a message.
    bytes: () => (blobs.length ? new Uint8Array(new FileReaderSync().readAsArrayBuffer(blob()))
      : block.slice(0, used)),
  };
}

// A Blob of a target, made a slice at a time, each slice left to reach the
// browser's store before the next is copied, and the target's memory given
// back after: a target of a million cards is not held three times at once.
async function blobOf(bytes) {
  const kSlice = 1 << 24;
  const parts = [];
  for (let at = 0; at < bytes.length; at += kSlice) {
    parts.push(new Blob([bytes.subarray(at, at + kSlice)]));
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  return new Blob(parts);
}

// Gives the memory of bytes no longer needed back at once, where the
// browser can, rather than at the next collection: a target of a million
// cards holds 260 MB.
function release(bytes) {
  try {
    if (bytes && typeof bytes.buffer.transfer === 'function') bytes.buffer.transfer(0);
  } catch (e) {
    // Memory the module's instance owns: collected with the instance.
  }
}

// Puts the source into an instance's working folder under kSource.
function putSource(module) {
  if (source) module.FS.writeFile(kSource, source, { canOwn: true });
}

// Runs one program on the source and the other files given (name: bytes):
// its status, its standard output and error, and the target it leaves, if
// any.
async function run(args, env, wantTarget, files = {}) {
  const { module, err, state } = await fresh(env);
  const fs = module.FS;
  fs.mkdir('/work');
  fs.chdir('/work');
  // --stdout writes to a device that gathers what the program writes.
  const out = gatherer();
  const device = fs.makedev(64, 0);
  fs.registerDevice(device, {
    write: (stream, buffer, offset, length) => {
      out.write(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length));
      return length;
    },
  });
  fs.mkdev(kStdout, 0o644, device);
  // A file written grows by doubling, not by an eighth as the in-memory file
  // system lets a file past 1 MiB grow: a converted file of 260 MB was
  // copied some forty times as it grew.
  const memfs = fs.filesystems.MEMFS;
  // A target made from the source starts as large as it, about the size a
  // conversion or a rescue makes it, so that it is seldom copied at all.
  const guess = source && !Object.keys(files).length ? source.length : 0;
  memfs.expandFileStorage = (node, needed) => {
    const had = node.contents ? node.contents.length : 0;
    if (had >= needed) return;
    const old = node.contents;
    const first = node.name === kTarget && !had ? guess : 0;
    node.contents = new Uint8Array(Math.max(needed, had * 2, 256, first));
    if (node.usedBytes > 0) node.contents.set(old.subarray(0, node.usedBytes), 0);
  };
  putSource(module);
  for (const [name, bytes] of Object.entries(files)) {
    if (name.includes('/')) fs.mkdir(name.slice(0, name.lastIndexOf('/')));
    fs.writeFile(name, bytes, { canOwn: true });
  }
  try {
    module.callMain(['--stdout', kStdout, ...args]);
  } catch (e) {
    if (!e || e.name !== 'ExitStatus') throw e;
  }
  // A file's bytes as the file system holds them, without a copy.
  const read = (name) => {
    try {
      const { node } = fs.lookupPath(name);
      return node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
    } catch (e) {
      return null;
    }
  };
  return {
    status: state.status,
    out,
    err: new Uint8Array(err),
    target: wantTarget ? read(kTarget) : null,
  };
}

const utf8 = new TextDecoder('utf-8');

// Reads the file once for the table, in the code pages of env's locale: its
// header, free list and counts as ornview --json gives them; the module
// keeps the record numbers of its cards, whose texts are read when shown.
// A listing that a later one overtook while its instance started gives
// superseded alone.
async function list(env, firstCards = 0) {
  const mine = ++listing;
  const instance = (await fresh(env)).module;
  if (mine !== listing) return { superseded: true };
  viewer = instance;
  viewer.FS.mkdir('/work');
  viewer.FS.chdir('/work');
  putSource(viewer);
  const text = viewer.ccall('orn_view_open', 'string', ['string', 'number'], [kSource, firstCards]);
  const doc = text ? JSON.parse(text) : null;
  const count = viewer.ccall('orn_view_count', 'number', [], []);
  searchRun++;
  const title = doc && viewer.ccall('orn_view_title', 'string', [], []);
  const problem = doc ? '' : viewer.ccall('orn_view_problem', 'string', [], []);
  // Without a header to show, whether ornrescue would still make a file of it.
  const rescuable = !doc && viewer.ccall('orn_rescue_makes_file', 'boolean', ['string'], [kSource]);
  if (doc) delete doc.cards;
  return { doc, title, count, err: problem, rescuable, listing: mine,
    fromFile: sourceIsFile, fileReads, firstOnly: firstCards > 0 && count === firstCards };
}

// The rows from..from+count of the table (of the cards found while a search
// is on): each card's record number and its texts as the table shows them.
function rows(from, count) {
  const text = viewer.ccall('orn_view_rows', 'string', ['number', 'number'], [from, count]);
  return text.split('\n').slice(0, -1).map((line) => {
    const [record, ...texts] = line.split('\t');
    return { record: Number(record), texts };
  });
}

// Looks for text in every card, a slice at a time so that a new search or a
// request for rows is answered in between; each slice reports what it found.
async function search(text) {
  const run = ++searchRun;
  if (!viewer.ccall('orn_view_search', 'number', ['string'], [text])) {
    postMessage({ type: 'found', count: viewer.ccall('orn_view_count', 'number', [], []), done: true,
      active: false });
    return;
  }
  let reported = 0;
  for (;;) {
    // Slices of some 50 ms: a wait between slices lasts 4 ms at least.
    const began = performance.now();
    let done = false;
    while (!done && performance.now() - began < 50) {
      done = Boolean(viewer.ccall('orn_view_search_more', 'number', ['number'], [5000]));
    }
    // What is found so far, a few times a second: each report redraws the
    // table, and one for every slice doubled the time of a long search.
    if (done || performance.now() - reported > 250) {
      const count = viewer.ccall('orn_view_found_count', 'number', [], []);
      postMessage({ type: 'found', count, done, active: true });
      reported = performance.now();
    }
    if (done) return;
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (run !== searchRun) return;
  }
}

// The found cards as ornview exports cards: CSV with its header line, or a
// JSON document with the file's header and only these cards.
function foundExport(kind) {
  const at = viewer.ccall('orn_view_found', 'number', ['number'], [kind === 'json' ? 1 : 0]);
  const size = viewer.ccall('orn_view_found_size', 'number', [], []);
  const blob = new Blob([viewer.HEAPU8.subarray(at, at + size)]);
  viewer.ccall('orn_view_found_done', null, [], []);
  return blob;
}

const handlers = {
  async init({ binary }) {
    const bytes = Uint8Array.from(atob(binary), (c) => c.charCodeAt(0));
    compiled = await WebAssembly.compile(bytes);
    lookup = (await fresh()).module;
    return { pairs: lookup.ccall('orn_code_page_pairs', 'string', [], []) };
  },
  pages({ locale }) {
    return { packed: lookup.ccall('orn_code_pages_for_locale', 'number', ['string'], [locale]) };
  },
  // With firstCards, reads only the header and that many cards, for the
  // first rows; list reads the whole.
  // The file is read once, whole: a file whose cards are listed in another
  // order than their records' is read as fast as any.
  async open({ file, env, firstCards }) {
    source = null;
    source = new Uint8Array(await file.arrayBuffer());
    sourceIsFile = true;
    fileReads++;
    return list(env, firstCards);
  },
  list({ env }) {
    return list(env);
  },
  // Rows of another listing than the one asked for are not given.
  rows({ from, count, listing: asked }) {
    return { rows: asked === listing ? rows(from, count) : null, listing };
  },
  search({ text }) {
    search(text);
    return {};
  },
  // A program's run. Large files go back as Blobs made here, so that the
  // page's thread copies nothing: the standard output when outFile, the
  // target when asked. With open, the target becomes the file the page
  // shows, as if the user had opened it.
  async run({ args, env, target, outFile, open, delay }) {
    // Lets a test see a run that lasts.
    if (delay) await new Promise((resolve) => setTimeout(resolve, delay));
    const r = await run(args, env, target);
    const result = { status: r.status, err: r.err, outSize: r.out.size() };
    if (outFile) result.outFile = r.out.blob();
    else result.out = r.out.bytes();
    if (r.target) result.target = await blobOf(r.target);
    if (r.target && !open) release(r.target);
    if (r.target && open) {
      sourceIsFile = false;
      source = r.target;
      result.listed = await list(env);
    }
    return result;
  },
  // ornimport on the file the user gives, under its own name in a folder
  // (so that the default title is its name, and no name reads as an option).
  async import({ file, env }) {
    const name = `in/${file.name}`;
    const r = await run(['ornimport', name, kTarget], env, true,
      { [name]: new Uint8Array(await file.arrayBuffer()) });
    const target = r.target && await blobOf(r.target);
    release(r.target);
    return { status: r.status, out: r.out.bytes(), err: r.err, name, target };
  },
  found({ kind }) {
    const blob = foundExport(kind);
    return { blob, size: blob.size };
  },
};

onmessage = async (e) => {
  const { id, type } = e.data;
  try {
    const result = await handlers[type](e.data);
    const transfer = Object.values(result).filter((v) => v instanceof Uint8Array).map((v) => v.buffer);
    postMessage({ id, result }, transfer);
  } catch (error) {
    postMessage({ id, error: String(error && error.message || error) });
  }
};
