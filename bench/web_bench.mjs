// The web page's figures beside the Linux programs': a card file of N cards
// of 2 + 2 slots, its list once in record order and once in a random order
// (the same shuffle every time), is opened in the one-file page in headless
// Chromium, converted, exported, checked, rescued, then searched; each
// order is run RUNS times, each run in a fresh browser, and the same steps
// of the native programs follow. Run by hand, not by the tests:
//
//   node bench/web_bench.mjs 50000 [RUNS [PAGE [BIN]]]
//
// RUNS is 3 by default (ORDERS=random in the environment runs one order
// only); PAGE is the web preset's page
// (build/web/orn2ansi.html), BIN the folder of the Linux programs and
// make_card_file (build/ci). Prints, for each order, a table of the medians
// of the runs: every step, the longest task of the page's thread and the
// peak of the memory of the browser's processes together.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(path.join(root, 'web/test/package.json'));
const { chromium } = require('playwright-core');

const cards = Number(process.argv[2] || 50000);
const runs = Number(process.argv[3] || 3);
const page = path.resolve(process.argv[4] || path.join(root, 'build/web/orn2ansi.html'));
const bin = path.resolve(process.argv[5] || path.join(root, 'build/ci'));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'orn-web-bench-'));

// Texts of every length up to a full slot, some with accents.
function text(i, slot) {
  const word = ['carte', 'fiche', 'crème', 'été', 'noël', 'rôti'][(i + slot) % 6];
  return `${word} ${i} `.repeat(1 + ((i * 7 + slot) % 6)).slice(0, 60).trim();
}

// The records 1..cards in a random order, the same for every run: a
// linear congruential generator drives the shuffle.
function shuffled() {
  const order = Array.from({ length: cards }, (_, i) => i + 1);
  let seed = 12345;
  for (let i = order.length - 1; i > 0; i--) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const j = seed % (i + 1);
    [order[i], order[j]] = [order[j], order[i]];
  }
  return order;
}

// The card file, its list in record order or in the random one.
async function makeSource(order) {
  const description = path.join(scratch, `${order}.txt`);
  const source = path.join(scratch, `${order}.orn`);
  const out = fs.createWriteStream(description);
  const write = (text) => (out.write(text) ? null : new Promise((resolve) => out.once('drain', resolve)));
  await write('title Banc d\'essai\ngroups 2 2\n');
  for (let i = 1; i <= cards; i++) {
    await write(`card ${text(i, 0)} | ${text(i, 1)} | ${text(i, 2)} | ${text(i, 3)}\n`);
  }
  if (order === 'random') await write(`list ${shuffled().join(' ')}\n`);
  await new Promise((resolve) => out.end(resolve));
  execFileSync(path.join(bin, 'make_card_file'), [description, source]);
  fs.rmSync(description);
  return source;
}

// The memory of every process below this one, the browser's: the
// proportional set size of each (its resident pages, those it shares with
// other processes divided among them), whose sum, unlike that of the
// resident sizes, counts the browser's shared libraries once.
function browserMemory() {
  const parent = new Map();
  const rss = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      parent.set(pid, status.match(/^PPid:\s+(\d+)/m)[1]);
      const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m);
      rss.set(pid, m ? Number(m[1]) * 1024 : 0);
    } catch (e) {
      // Gone meanwhile, or not ours to read.
    }
  }
  let total = 0;
  for (const pid of rss.keys()) {
    for (let p = pid; p && p !== '0' && p !== '1'; p = parent.get(p)) {
      if (p === String(process.pid)) {
        if (pid !== String(process.pid)) total += rss.get(pid);
        break;
      }
    }
  }
  return total;
}

// One run of the page on the source in a fresh browser: each step's time,
// the longest task of the page's thread and the browser's peak memory.
async function pageRun(source) {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  let peak = 0;
  let stepPeak = 0;
  const sampler = setInterval(() => {
    const now = browserMemory();
    peak = Math.max(peak, now);
    stepPeak = Math.max(stepPeak, now);
  }, 100);
  const peaks = {};
  const context = await browser.newContext({ acceptDownloads: true });
  const tab = await context.newPage({ viewport: { width: 1100, height: 900 } });
  await tab.addInitScript(() => {
    window.longest = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.longest = Math.max(window.longest, e.duration);
    }).observe({ type: 'longtask', buffered: true });
  });
  await tab.goto(pathToFileURL(page).href);
  await tab.waitForSelector('body[data-ready="true"]');

  const figures = {};
  let began = performance.now();
  stepPeak = 0;
  await tab.setInputFiles('#file', source);
  await tab.waitForFunction(() => document.querySelector('#cards tbody th'), null,
    { timeout: 0, polling: 20 });
  figures['First rows'] = performance.now() - began;
  await tab.waitForSelector('body[data-busy="false"]', { timeout: 0 });
  // The count, the free list and the rules: every card can be scrolled to.
  figures['Whole file read'] = performance.now() - began;
  peaks['Whole file read'] = stepPeak;

  for (const [name, button, download] of [['Convert', '#convert', true], ['CSV', '#csv', true],
    ['JSON', '#json', true], ['Check', '#check', false], ['Rescue', '#rescue', true]]) {
    began = performance.now();
    stepPeak = 0;
    if (download) {
      const [file] = await Promise.all([tab.waitForEvent('download', { timeout: 0 }), tab.click(button)]);
      await tab.waitForSelector('body[data-busy="false"]', { timeout: 0 });
      figures[name] = performance.now() - began;
      peaks[name] = stepPeak;
      await file.delete();
    } else {
      await tab.click(button);
      await tab.waitForSelector('body[data-busy="false"]', { timeout: 0 });
      figures[name] = performance.now() - began;
      peaks[name] = stepPeak;
    }
  }
  // The search last, so that each program's peak memory is its own.
  began = performance.now();
  stepPeak = 0;
  await tab.fill('#search', 'crème 4');
  await tab.waitForFunction(() => /found/.test(document.getElementById('found').textContent), null,
    { timeout: 0, polling: 10 });
  figures['Search, first matches'] = performance.now() - began;
  await tab.waitForFunction(() => document.body.dataset.searched === 'crème 4', null, { timeout: 0 });
  figures['Search, every card'] = performance.now() - began;
  peaks['Search, every card'] = stepPeak;
  await tab.fill('#search', '');
  await tab.waitForFunction(() => document.body.dataset.searched === '', null, { timeout: 0 });

  const longest = await tab.evaluate(() => window.longest);
  clearInterval(sampler);
  await browser.close();
  return { figures, peaks, longest, peak };
}

// The native programs on the same file, in the C locale like the page's
// default pair.
function timed(program, args) {
  const start = performance.now();
  const r = spawnSync(path.join(bin, program), args, { cwd: scratch, env: { LC_ALL: 'C' },
    stdio: ['ignore', 'ignore', 'ignore'] });
  const ms = performance.now() - start;
  if (r.status !== 0) throw new Error(`${program} ${args.join(' ')}: status ${r.status}`);
  return ms;
}

function nativeRun(source) {
  const name = path.basename(source);
  return {
    Convert: timed('orn2ansi', [name, '/v', 'target.orn', '/y']),
    CSV: timed('ornview', ['--csv', name]),
    JSON: timed('ornview', ['--json', name]),
    Check: timed('ornview', ['--check', name]),
    Rescue: timed('ornrescue', ['--force', name, 'rescued.orn']),
  };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

console.log(`${cards} cards, page ${path.basename(page)}, medians of ${runs} runs`);
for (const order of (process.env.ORDERS || 'record,random').split(',')) {
  const source = await makeSource(order);
  const pages = [];
  const natives = [];
  for (let i = 0; i < runs; i++) {
    pages.push(await pageRun(source));
    natives.push(nativeRun(source));
  }
  console.log(`\nList in ${order} order (${(fs.statSync(source).size / 1e6).toFixed(0)} MB):\n`);
  console.log('| Step | Page (ms) | Native (ms) | Ratio | Peak memory (MB) |');
  console.log('|---|---:|---:|---:|---:|');
  for (const name of Object.keys(pages[0].figures)) {
    const ms = median(pages.map((r) => r.figures[name]));
    const n = natives[0][name] === undefined ? null : median(natives.map((r) => r[name]));
    const ratio = n ? median(pages.map((r, k) => r.figures[name] / natives[k][name])) : null;
    const mb = pages[0].peaks[name] === undefined ? '' : (median(pages.map((r) => r.peaks[name])) / 1048576).toFixed(0);
    console.log(`| ${name} | ${ms.toFixed(0)} | ${n ? n.toFixed(0) : ''} | ${n ? ratio.toFixed(1) + '×' : ''} | ${mb} |`);
  }
  const longest = median(pages.map((r) => r.longest));
  console.log(`\nLongest task of the page's thread: ${longest ? `${longest.toFixed(0)} ms` : 'none over 50 ms'}` +
    ` (runs: ${pages.map((r) => r.longest.toFixed(0)).join(', ')})`);
  console.log(`Peak memory of the browser's processes: ${(median(pages.map((r) => r.peak)) / 1048576).toFixed(0)} MB` +
    ` (runs: ${pages.map((r) => (r.peak / 1048576).toFixed(0)).join(', ')})`);
  fs.rmSync(source);
}
fs.rmSync(scratch, { recursive: true, force: true });
