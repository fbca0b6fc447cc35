// The web page's figures beside the Linux programs': a card file of N cards
// of 2 + 2 slots is opened in the one-file page in headless Chromium, then
// converted, exported, checked and rescued, each once; the same runs of the
// native programs follow. Run by hand, not by the tests:
//
//   node bench/web_bench.mjs 50000 [PAGE [BIN]]
//
// PAGE is the web preset's page (build/web/orn2ansi.html), BIN the folder of
// the Linux programs and make_card_file (build/ci). Prints a table row per
// step, the longest task of the page's thread and the peak memory of every
// process of the browser.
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
const page = path.resolve(process.argv[3] || path.join(root, 'build/web/orn2ansi.html'));
const bin = path.resolve(process.argv[4] || path.join(root, 'build/ci'));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'orn-web-bench-'));

// Texts of every length up to a full slot, some with accents.
function text(i, slot) {
  const word = ['carte', 'fiche', 'crème', 'été', 'noël', 'rôti'][(i + slot) % 6];
  return `${word} ${i} `.repeat(1 + ((i * 7 + slot) % 6)).slice(0, 60).trim();
}

const description = path.join(scratch, 'source.txt');
const source = path.join(scratch, 'source.orn');
{
  const out = fs.createWriteStream(description);
  out.write('title Banc d\'essai\ngroups 2 2\n');
  for (let i = 1; i <= cards; i++) {
    out.write(`card ${text(i, 0)} | ${text(i, 1)} | ${text(i, 2)} | ${text(i, 3)}\n`);
  }
  await new Promise((resolve) => out.end(resolve));
  execFileSync(path.join(bin, 'make_card_file'), [description, source]);
  fs.rmSync(description);
}

// The resident memory of every process below this one: the browser's.
function browserMemory() {
  const parent = new Map();
  const rss = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      parent.set(pid, status.match(/^PPid:\s+(\d+)/m)[1]);
      const m = status.match(/^VmRSS:\s+(\d+)/m);
      rss.set(pid, m ? Number(m[1]) * 1024 : 0);
    } catch (e) {
      // Gone meanwhile.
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

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
let peak = 0;
const sampler = setInterval(() => { peak = Math.max(peak, browserMemory()); }, 100);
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

const figures = [];
let began = performance.now();
await tab.setInputFiles('#file', source);
await tab.waitForFunction(() => document.querySelector('#cards tbody th'), null,
  { timeout: 0, polling: 20 });
figures.push(['First rows', performance.now() - began]);
await tab.waitForSelector('body[data-busy="false"]', { timeout: 0 });
// The count, the free list and the rules: every card can be scrolled to.
figures.push(['Whole file read', performance.now() - began]);

began = performance.now();
await tab.fill('#search', 'crème 4');
await tab.waitForFunction(() => /found/.test(document.getElementById('found').textContent), null,
  { timeout: 0, polling: 10 });
figures.push(['Search, first matches', performance.now() - began]);
await tab.waitForFunction(() => document.body.dataset.searched === 'crème 4', null, { timeout: 0 });
figures.push(['Search, every card', performance.now() - began]);
// The file open and searched: the page's memory before any program runs.
const peakSearched = peak;
await tab.fill('#search', '');
await tab.waitForFunction(() => document.body.dataset.searched === '', null, { timeout: 0 });

for (const [name, button, download] of [['Convert', '#convert', true], ['CSV', '#csv', true],
  ['JSON', '#json', true], ['Check', '#check', false], ['Rescue', '#rescue', true]]) {
  began = performance.now();
  if (download) {
    const [file] = await Promise.all([tab.waitForEvent('download', { timeout: 0 }), tab.click(button)]);
    await tab.waitForSelector('body[data-busy="false"]', { timeout: 0 });
    figures.push([name, performance.now() - began]);
    await file.delete();
  } else {
    await tab.click(button);
    await tab.waitForSelector('body[data-busy="false"]', { timeout: 0 });
    figures.push([name, performance.now() - began]);
  }
}
const longest = await tab.evaluate(() => window.longest);
clearInterval(sampler);
await browser.close();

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
const native = {
  Convert: timed('orn2ansi', ['source.orn', '/v', 'target.orn', '/y']),
  CSV: timed('ornview', ['--csv', 'source.orn']),
  JSON: timed('ornview', ['--json', 'source.orn']),
  Check: timed('ornview', ['--check', 'source.orn']),
  Rescue: timed('ornrescue', ['source.orn', 'rescued.orn']),
};
fs.rmSync(scratch, { recursive: true, force: true });

console.log(`${cards} cards, ${fs.existsSync(page) ? 'page ' + path.basename(page) : ''}`);
console.log('| Step | Page (ms) | Native (ms) | Ratio |');
console.log('|---|---:|---:|---:|');
for (const [name, ms] of figures) {
  const n = native[name];
  console.log(`| ${name} | ${ms.toFixed(0)} | ${n ? n.toFixed(0) : ''} | ${n ? (ms / n).toFixed(1) + '×' : ''} |`);
}
console.log(`Longest task of the page's thread: ${longest ? `${longest.toFixed(0)} ms` : 'none over 50 ms'}`);
console.log(`Peak memory of the browser's processes: ${(peak / 1048576).toFixed(0)} MB, ` +
  `${(peakSearched / 1048576).toFixed(0)} MB up to the end of the search`);
