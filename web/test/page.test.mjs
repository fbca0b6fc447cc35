// The web page in a real browser: headless Chromium, driven through the
// DevTools protocol by playwright-core, opens the one-file page from the disk
// as the packages ship it and is given card files; what it downloads must be
// exactly what the programs built for Linux write for the same code pages.
//
//   ORN_PAGE=build/web/orn2ansi.html ORN_BIN=build/ci node --test web/test
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pageFile = path.resolve(root, process.env.ORN_PAGE || 'build/web/orn2ansi.html');
const bin = path.resolve(root, process.env.ORN_BIN || 'build/ci');
const pageUrl = pathToFileURL(pageFile).href;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'orn-page-'));

let browser;
let context;
const requests = [];
const problems = [];

// Runs a program of the Linux build in a locale: its output bytes, status and
// the files it wrote.
function native(program, args, locale, cwd = scratch) {
  const env = { PATH: process.env.PATH, LC_ALL: locale };
  const r = spawnSync(path.join(bin, program), args, { cwd, env });
  return { status: r.status, out: r.stdout, err: r.stderr };
}

async function openPage() {
  const page = await context.newPage();
  page.on('request', (r) => requests.push(r.url()));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

// Waits until the page has done what it was asked.
async function settled(page) {
  await page.waitForSelector('body[data-busy="false"]');
}

async function give(page, file) {
  await page.setInputFiles('#file', file);
  await page.waitForFunction(
    (name) => document.getElementById('file-name').textContent.startsWith(name), path.basename(file));
  await settled(page);
}

async function choose(page, oem) {
  await page.selectOption('#code-page', oem);
  await settled(page);
}

// Presses a button and gives the bytes and the name of what it downloads.
async function downloadFrom(page, button) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  await settled(page);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

async function pairs(page) {
  return page.$$eval('#code-page option', (options) => options.map((o) => o.value));
}

function localeOf(page, oem) {
  return page.$eval('#code-page', (select, value) => {
    const option = [...select.options].find((o) => o.value === value);
    return option.textContent.replace(/.* as for /, '');
  }, oem);
}

// Card files made from descriptions by the project's own generator.
function makeCardFile(name, description) {
  const txt = path.join(scratch, `${name}.txt`);
  const orn = path.join(scratch, `${name}.orn`);
  fs.writeFileSync(txt, description);
  execFileSync(path.join(bin, 'make_card_file'), [txt, orn]);
  return orn;
}

// The cards' texts as the listing shows them (\xNN for a control code,
// \\ for the backslash), each without its quotes.
function listedCards(file, locale) {
  const listing = native('ornview', [file], locale).out.toString('utf8');
  return listing.split('\n').filter((l) => /^ *\d+: "/.test(l)).map((l) =>
    [...l.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1].replaceAll('\\"', '"')));
}

function cellsOf(page) {
  return page.$$eval('#cards tbody tr', (rows) =>
    rows.map((r) => [...r.querySelectorAll('td')].map((c) => c.textContent)));
}

// Record r's link word (0 SelfIndex, 1 NextFree, 2 NextCard, 3 PrevCard),
// set to value.
function setLink(bytes, r, link, value) {
  const size = 61 * (bytes.readUInt8(93) + bytes.readUInt8(94)) + 16;
  bytes.writeUInt32LE(value, r * size + size - 16 + 4 * link);
}

function samples() {
  return fs.readdirSync(path.join(root, 'examples'))
    .filter((f) => f.endsWith('.orn') && !f.endsWith('.ansi.orn'))
    .map((f) => path.join(root, 'examples', f));
}

function geometries() {
  const files = [];
  for (const [a, b] of [[1, 1], [2, 1], [1, 3], [2, 3], [3, 3], [1, 5]]) {
    const slots = a + b;
    const cards = [0, 1, 2].map((c) =>
      'card ' + Array.from({ length: slots }, (_, i) => `c${c}s${i} é, "q" ß`).join(' | '));
    files.push(makeCardFile(`geometry-${a}-${b}`, `title Géométrie ${a}+${b}\ngroups ${a} ${b}\n` +
      `${cards.join('\n')}\nlist 3 1 2\n`));
  }
  return files;
}

before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  context = await browser.newContext({ acceptDownloads: true });
});

after(async () => {
  await browser?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A browser lets a page download a handful of files on its own before it
// asks the user, so every conversion here gets a fresh page.
test('Convert downloads exactly what orn2ansi writes, for every file and the chosen pair', async () => {
  const first = await openPage();
  const all = await pairs(first);
  await first.close();
  assert.ok(all.length >= 11, `only ${all.length} code pages offered`);
  for (const file of [...samples(), ...geometries()]) {
    // Every pair for the samples, one other for the generated files.
    const choices = file.startsWith(path.join(root, 'examples')) ? all : ['850'];
    for (const oem of choices) {
      const page = await openPage();
      await give(page, file);
      await choose(page, oem);
      const locale = await localeOf(page, oem);
      const got = await downloadFrom(page, '#convert').catch((e) => {
        throw new Error(`${file} with code page ${oem}: ${e.message}`);
      });
      await page.close();
      const target = `${path.basename(file, '.orn')}.ansi.orn`;
      assert.equal(got.name, target);
      const expected = path.join(scratch, 'expected.orn');
      fs.rmSync(expected, { force: true });
      const r = native('orn2ansi', [file, '/v', expected, '/y'], locale);
      assert.equal(r.status, 0);
      assert.ok(got.bytes.equals(fs.readFileSync(expected)), `${file} in ${locale}`);
    }
  }
});

test('Export CSV and JSON download exactly what ornview writes', async () => {
  for (const file of [...samples(), ...geometries()]) {
    const page = await openPage();
    await give(page, file);
    const oem = await page.$eval('#code-page', (s) => s.value);
    const locale = await localeOf(page, oem);
    for (const kind of ['csv', 'json']) {
      const got = await downloadFrom(page, `#${kind}`);
      assert.equal(got.name, `${path.basename(file, '.orn')}.${kind}`);
      const r = native('ornview', [`--${kind}`, file], locale);
      assert.equal(r.status, 0);
      assert.ok(got.bytes.equals(r.out), `${kind} of ${file}`);
    }
    // The table shows the texts as ornview lists them.
    assert.deepEqual(await cellsOf(page), listedCards(file, locale));
    await page.close();
  }
});

test('A damaged file shows its broken rule, and Rescue gives a valid file', async () => {
  const page = await openPage();
  const source = samples()[0];
  const damaged = path.join(scratch, 'damaged.orn');
  const bytes = fs.readFileSync(source);
  const size = bytes.readUInt8(93) + bytes.readUInt8(94);
  const record = 61 * size + 16;
  // The list's first card points past the end of the file.
  const first = bytes.readUInt32LE(record - 8);
  bytes.writeUInt32LE(999, first * record + record - 8);
  fs.writeFileSync(damaged, bytes);
  await give(page, damaged);
  // The programs read the user's file, read once.
  assert.equal(await page.$eval('body', (b) => b.dataset.source), 'file');
  // The broken rule is the first line; the second points to the rescue.
  const expected = native('ornview', ['--check', damaged], 'C').err.toString('utf8').split('\n')[0];
  await page.waitForSelector('#problem:not([hidden])');
  const shown = await page.textContent('#problem');
  assert.ok(shown.includes(expected.replace(/^ornview: [^:]*: /, '')), `${shown} / ${expected}`);
  await page.click('#check');
  await settled(page);
  const check = await page.textContent('#messages');
  assert.ok(check.includes('points past the end'), check);
  const rescued = await downloadFrom(page, '#rescue');
  assert.equal(rescued.name, 'damaged.rescued.orn');
  const file = path.join(scratch, rescued.name);
  fs.writeFileSync(file, rescued.bytes);
  assert.equal(native('ornview', ['--check', file], 'C').status, 0);
  assert.match(await page.textContent('#messages'), /cards rescued/);
  // The rescued file is now the one open, with every button offered.
  assert.match(await page.textContent('#file-name'), /^damaged\.rescued\.orn, \d+ bytes$/);
  assert.equal(await page.$eval('body', (b) => b.dataset.source), 'bytes');
  assert.equal(await page.isVisible('#problem'), false);
  assert.deepEqual(await enabledButtons(page), ['convert', 'csv', 'json', 'check', 'rescue']);
  const csv = await downloadFrom(page, '#csv');
  assert.equal(csv.name, 'damaged.rescued.csv');
  assert.ok(csv.bytes.equals(native('ornview', ['--csv', file], 'C').out));
  await page.close();
});

function enabledButtons(page) {
  return page.$$eval('#actions .buttons button', (b) => b.filter((x) => !x.disabled).map((x) => x.id));
}

test('What each file offers: no Convert for ANSI, only Check for no card file', async () => {
  const page = await openPage();
  assert.deepEqual(await enabledButtons(page), []);
  await give(page, path.join(root, 'examples', 'recettes.ansi.orn'));
  assert.deepEqual(await enabledButtons(page), ['csv', 'json', 'check', 'rescue']);
  for (const [name, bytes] of [['notes.txt', 'Shopping: bread, milk\n'], ['empty.orn', '']]) {
    const file = path.join(scratch, name);
    fs.writeFileSync(file, bytes);
    await give(page, file);
    assert.deepEqual(await enabledButtons(page), ['check'], name);
    assert.equal(await page.isVisible('#contents'), false, name);
    const reason = native('ornview', ['--check', name], 'C').err.toString('utf8').trim()
      .replace(`ornview: ${name}: `, '');
    assert.equal(await page.textContent('#problem'),
      `${name} is not a card file: ${reason}. Only Check can be used on it.`);
    await page.click('#check');
    await settled(page);
    const r = native('ornview', ['--check', name], 'C');
    assert.equal(await page.textContent('#messages'), r.out.toString('utf8') + r.err.toString('utf8'));
  }
  // A card file again: everything offered.
  await give(page, samples()[0]);
  assert.deepEqual(await enabledButtons(page), ['convert', 'csv', 'json', 'check', 'rescue']);
  await page.close();
});

// Gives a CSV or JSON file to Import; the name and bytes of what it
// downloads, or null when it downloads nothing.
async function importInto(page, file) {
  const downloads = [];
  const listener = (d) => downloads.push(d);
  page.on('download', listener);
  await page.setInputFiles('#import', file);
  await settled(page);
  // A download, when there is one, is reported with the click that makes it.
  await page.waitForTimeout(100);
  page.off('download', listener);
  if (!downloads.length) return null;
  return { name: downloads[0].suggestedFilename(), bytes: fs.readFileSync(await downloads[0].path()) };
}

test('Import CSV or JSON downloads exactly what ornimport writes, or says what it refuses', async () => {
  const folder = path.join(scratch, 'import');
  fs.mkdirSync(folder);
  const sources = [...fs.readdirSync(path.join(root, 'examples')).filter((f) => f.endsWith('.orn'))
    .map((f) => path.join(root, 'examples', f)), oddBytes()];
  for (const source of sources) {
    const page = await openPage();
    const locale = await localeOf(page, await page.$eval('#code-page', (s) => s.value));
    for (const kind of ['csv', 'json']) {
      const name = `${path.basename(source, '.orn')}.${kind}`;
      const input = path.join(folder, name);
      fs.writeFileSync(input, native('ornview', [`--${kind}`, source], 'C').out);
      const target = `${path.basename(source, '.orn')}.orn`;
      fs.rmSync(path.join(folder, target), { force: true });
      const r = native('ornimport', [name, target], locale, folder);
      const got = await importInto(page, input);
      assert.equal(await page.textContent('#messages'), r.out.toString('utf8') + r.err.toString('utf8'),
        name);
      if (r.status === 0) {
        assert.equal(got?.name, target, name);
        assert.ok(got.bytes.equals(fs.readFileSync(path.join(folder, target))), name);
      } else {
        assert.equal(got, null, name);
      }
    }
    await page.close();
  }
  // A refusal: the lines ornimport writes, with the user's file name.
  const page = await openPage();
  const name = '-prix été.csv';
  fs.writeFileSync(path.join(folder, name), 'record,slot 1 (group 1),slot 2 (group 2)\r\n1,Café,5 €\r\n');
  const r = native('ornimport', ['--', name, 'prix.orn'], await localeOf(page, '437'), folder);
  assert.equal(r.status, 1);
  assert.equal(await importInto(page, path.join(folder, name)), null);
  const message = await page.textContent('#messages');
  assert.equal(message, r.err.toString('utf8'));
  assert.match(message, /^ornimport: -prix été\.csv: row 2, column 3: € U\+20AC EURO SIGN [^\n]*\n/);
  await page.close();
});

test('The code page comes from the file, else from the browser\'s language', async () => {
  const polish = await browser.newContext({ locale: 'pl-PL' });
  const page = await polish.newPage();
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="true"]');
  assert.equal(await page.$eval('#code-page', (s) => s.value), '852');
  await give(page, path.join(root, 'examples', 'ile-de-france.orn'));
  assert.equal(await page.$eval('#code-page', (s) => s.value), '850');
  // A file that declares no code page of its kind: the browser's again.
  const unknown = path.join(scratch, 'unknown-code-page.orn');
  const bytes = fs.readFileSync(path.join(root, 'examples', 'recettes.orn'));
  bytes.writeUInt16LE(0x1234, 83);
  fs.writeFileSync(unknown, bytes);
  await give(page, unknown);
  assert.equal(await page.$eval('#code-page', (s) => s.value), '852');
  await polish.close();
});

test('The user\'s file names, whatever they are, for every program', async () => {
  for (const name of ['-tiret.orn', 'fiches-été.orn']) {
    const file = path.join(scratch, name);
    fs.copyFileSync(path.join(root, 'examples', 'recettes.orn'), file);
    const base = path.basename(name, '.orn');
    const page = await openPage();
    await give(page, file);
    assert.ok(await page.isVisible('#contents'), name);
    assert.equal(await page.isVisible('#problem'), false, name);
    await page.click('#check');
    await settled(page);
    assert.equal(await page.textContent('#messages'), `${name}: valid card file, 6 cards, 2 free records\n`);
    const csv = await downloadFrom(page, '#csv');
    assert.ok(csv.bytes.equals(native('ornview', ['--csv', '--', name], 'C').out), name);
    const converted = await downloadFrom(page, '#convert');
    assert.equal(converted.name, `${base}.ansi.orn`);
    assert.equal(await page.textContent('#messages'), `6 cards copied to "${base}.ansi.orn".\r\n`);
    const rescued = await downloadFrom(page, '#rescue');
    assert.equal(rescued.name, `${base}.rescued.orn`);
    await page.close();
  }
});

test('A code page the programs do not know: every view uses the browser\'s', async () => {
  const french = await browser.newContext({ locale: 'fr-FR', acceptDownloads: true });
  const page = await french.newPage();
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="true"]');
  const name = 'code-page-863.orn';
  const bytes = fs.readFileSync(path.join(root, 'examples', 'recettes.orn'));
  bytes.writeUInt16LE(863, 83);
  fs.writeFileSync(path.join(scratch, name), bytes);
  await give(page, path.join(scratch, name));
  assert.equal(await page.$eval('#code-page', (s) => s.value), '850');
  const locale = 'fr_FR.UTF-8';
  assert.deepEqual(await cellsOf(page), listedCards(name, locale));
  const title = native('ornview', [name], locale).out.toString('utf8').match(/^Title +"(.*)"$/m)[1];
  assert.equal(await page.textContent('#header dd'), title);
  await page.click('#check');
  await settled(page);
  assert.equal(await page.textContent('#messages'), native('ornview', ['--check', name], locale)
    .out.toString('utf8'));
  for (const kind of ['csv', 'json']) {
    const got = await downloadFrom(page, `#${kind}`);
    assert.ok(got.bytes.equals(native('ornview', [`--${kind}`, name], locale).out), kind);
  }
  await french.close();
});

// A page in a browser set to a language, not yet given anything.
async function pageIn(locale) {
  const ctx = await browser.newContext({ locale, acceptDownloads: true });
  const page = await ctx.newPage();
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="true"]');
  return { ctx, page };
}

// A file that declares a code page the programs do not know, whose title
// and texts hold bytes that every OEM code page reads as another letter.
function unknownCodePage(declared) {
  const file = makeCardFile(`declares-${declared}`, 'title Titre ####\ngroups 1 1\n' +
    'card un ## | deux ##\ncard trois # | quatre ###\n');
  const bytes = fs.readFileSync(file);
  const odd = [0x9b, 0xe0, 0xa0, 0x82, 0xd2, 0x99];
  for (let i = bytes.indexOf('#'), k = 0; i >= 0; i = bytes.indexOf('#', i), k++) bytes[i] = odd[k % odd.length];
  bytes.writeUInt16LE(declared, 83);
  fs.writeFileSync(file, bytes);
  return file;
}

// The title, the header's code page and the rows, against ornview's listing
// in the locale of the pair chosen.
async function assertListedIn(page, file, oem) {
  const locale = await localeOf(page, oem);
  const name = path.basename(file);
  const listing = native('ornview', [name], locale).out.toString('utf8');
  const header = await page.$$eval('#header dt, #header dd', (e) => e.map((x) => x.textContent));
  const what = `${name} in ${oem}`;
  assert.equal(header[header.indexOf('Title') + 1], listing.match(/^Title +"(.*)"$/m)[1], what);
  assert.match(header[header.indexOf('Character set') + 1], new RegExp(`texts shown in ${oem}\\)$`), what);
  assert.match(listing, new RegExp(`texts shown in code page ${oem}\\)`), what);
  assert.deepEqual(await cellsOf(page), listedCards(name, locale), what);
}

test('A file of a code page the programs do not know is listed in the browser\'s language\'s', async () => {
  for (const [language, oem] of [['fr-FR', '850'], ['pl-PL', '852'], ['ru-RU', '866']]) {
    const { ctx, page } = await pageIn(language);
    for (const declared of [863, 65535]) {
      const file = unknownCodePage(declared);
      await give(page, file);
      assert.equal(await page.$eval('#code-page', (s) => s.value), oem, language);
      await assertListedIn(page, file, oem);
    }
    await ctx.close();
  }
});

test('The code page chosen by mouse or by keyboard lists the title and the rows in it', async () => {
  const { ctx, page } = await pageIn('en-US');
  const file = unknownCodePage(863);
  await give(page, file);
  await assertListedIn(page, file, '437');
  // By mouse: the list's own events, as a click on an option sends them.
  for (const oem of ['852', '866', '850']) {
    await choose(page, oem);
    await assertListedIn(page, file, oem);
  }
  // By keyboard, the list closed: the first letters of an option, then the
  // arrow to the one above.
  for (const [keys, oem] of [[['8', '6', '6'], '866'], [['ArrowUp'], '852']]) {
    await page.focus('#code-page');
    for (const key of keys) await page.keyboard.press(key);
    await page.waitForFunction((want) => document.getElementById('code-page').value === want &&
      document.body.dataset.busy === 'false' &&
      document.getElementById('header').textContent.includes(`texts shown in ${want})`), oem);
    await assertListedIn(page, file, oem);
  }
  // Convert follows the same choice.
  const got = await downloadFrom(page, '#convert');
  const expected = path.join(scratch, 'expected-852.orn');
  assert.equal(native('orn2ansi', [file, '/v', expected, '/y'], await localeOf(page, '852')).status, 0);
  assert.ok(got.bytes.equals(fs.readFileSync(expected)));
  await ctx.close();
});

// A file of 200 cards whose texts name it, listed in record order or the
// other way round.
function twoHundred(name, reversed = false) {
  const lines = ['groups 1 1'];
  for (let i = 1; i <= 200; i++) lines.push(`card ${name} ${i} | ${i}`);
  if (reversed) lines.push(`list ${Array.from({ length: 200 }, (_, i) => 200 - i).join(' ')}`);
  return makeCardFile(name, `${lines.join('\n')}\n`);
}

// The rows shown: the record number and the texts, against the first rows
// of ornview's listing.
async function assertFirstRows(page, file) {
  const shown = await page.$$eval('#cards tbody tr', (rows) => rows.map((r) =>
    [...r.querySelectorAll('th, td')].map((c) => c.textContent)));
  assert.ok(shown.length > 0, file);
  const listing = native('ornview', [path.basename(file)], 'C').out.toString('utf8');
  const records = [...listing.matchAll(/^ *(\d+): "/gm)].map((m) => m[1]);
  const texts = listedCards(path.basename(file), 'C');
  assert.deepEqual(shown, texts.slice(0, shown.length).map((t, i) => [records[i], ...t]), file);
}

test('Every row shown is the open file\'s: after another file of as many cards, after Rescue', async () => {
  const page = await openPage();
  for (const name of ['first-200', 'second-200', 'first-200']) {
    const file = twoHundred(name);
    await give(page, file);
    await assertFirstRows(page, file);
  }
  // A list cut after its third card: the rescue finds the other cards, and
  // numbers the records in its own order.
  const damaged = twoHundred('cut-200', true);
  const bytes = fs.readFileSync(damaged);
  setLink(bytes, 198, 2, 0);
  fs.writeFileSync(damaged, bytes);
  await give(page, damaged);
  const rescued = await downloadFrom(page, '#rescue');
  const file = path.join(scratch, rescued.name);
  fs.writeFileSync(file, rescued.bytes);
  assert.match(await page.textContent('#file-name'), /^cut-200\.rescued\.orn/);
  await assertFirstRows(page, file);
  await page.close();
});

test('A file picked as the page loads waits for the module, then opens', async () => {
  const page = await context.newPage();
  page.on('pageerror', (e) => problems.push(String(e)));
  // The module's start made to last, so that the pick surely comes first.
  await page.addInitScript(() => {
    const Real = window.Worker;
    window.Worker = class extends Real {
      postMessage(message, ...rest) {
        if (message && message.type === 'init') setTimeout(() => super.postMessage(message, ...rest), 1000);
        else super.postMessage(message, ...rest);
      }
    };
  });
  await page.goto(pageUrl);
  const file = samples()[0];
  await page.setInputFiles('#file', file);
  assert.notEqual(await page.$eval('body', (b) => b.dataset.ready), 'true');
  await page.waitForSelector('#progress:not([hidden])');
  assert.equal(await page.textContent('#progress-text'), 'Starting…');
  await page.waitForFunction((name) => document.getElementById('file-name').textContent.startsWith(name),
    path.basename(file));
  await settled(page);
  const locale = await localeOf(page, await page.$eval('#code-page', (s) => s.value));
  assert.deepEqual(await cellsOf(page), listedCards(file, locale));
  assert.equal(await page.textContent('#messages'), '');
  await page.close();
});

test('Rescue is offered wherever ornrescue makes a file, and gives what it writes', async () => {
  const sample = fs.readFileSync(samples()[0]);
  for (const [name, bytes, rescues] of [
    ['header-cut.orn', sample.subarray(0, 200), true],
    ['probe-cut.orn', sample.subarray(0, 100), false],
    ['notes.txt', Buffer.from('Shopping: bread, milk\n'), false]]) {
    const file = path.join(scratch, name);
    fs.writeFileSync(file, bytes);
    const target = path.join(scratch, 'expected-rescue.orn');
    fs.rmSync(target, { force: true });
    const r = native('ornrescue', [name, path.basename(target)], 'C');
    assert.equal(fs.existsSync(target), rescues, `${name}: ${r.err}`);
    const page = await openPage();
    await give(page, file);
    assert.deepEqual(await enabledButtons(page), rescues ? ['check', 'rescue'] : ['check'], name);
    if (rescues) {
      const got = await downloadFrom(page, '#rescue');
      assert.ok(got.bytes.equals(fs.readFileSync(target)), name);
      assert.equal(await page.textContent('#messages'),
        r.out.toString('utf8').replaceAll(path.basename(target), got.name) + r.err.toString('utf8'));
    }
    await page.close();
  }
});

test('A file larger than any window of it, listed in a random order, is read once', async () => {
  // 140,000 cards of 2 + 2 slots, some 36 MB: the list visits the records
  // in an order of their own (the same every time).
  const cards = 140000;
  const order = Array.from({ length: cards }, (_, i) => i + 1);
  for (let i = cards - 1, seed = 7; i > 0; i--) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const j = seed % (i + 1);
    [order[i], order[j]] = [order[j], order[i]];
  }
  const lines = ['title Désordre', 'groups 2 2'];
  for (let i = 1; i <= cards; i++) lines.push(`card carte ${i} | ${i} | é${i} | fin`);
  lines.push(`list ${order.join(' ')}`);
  const file = makeCardFile('random-order', `${lines.join('\n')}\n`);
  const page = await openPage();
  await give(page, file);
  const header = await page.$$eval('#header dt, #header dd', (e) => e.map((x) => x.textContent));
  assert.equal(header[header.indexOf('Cards') + 1], String(cards));
  const shown = await page.$$eval('#cards tbody th', (e) => e.map((x) => x.textContent));
  assert.deepEqual(shown, order.slice(0, shown.length).map(String));
  assert.deepEqual((await cellsOf(page))[0], [`carte ${order[0]}`, String(order[0]), `é${order[0]}`, 'fin']);
  await page.click('#check');
  await settled(page);
  assert.equal(await page.textContent('#messages'),
    native('ornview', ['--check', 'random-order.orn'], 'C').out.toString('utf8'));
  const converted = await downloadFrom(page, '#convert');
  const expected = path.join(scratch, 'random-order.expected.orn');
  assert.equal(native('orn2ansi', [file, '/v', expected, '/y'], 'C').status, 0);
  assert.ok(converted.bytes.equals(fs.readFileSync(expected)));
  // An export of many blocks of output, whole.
  const json = await downloadFrom(page, '#json');
  assert.ok(json.bytes.length > 3 * (1 << 22));
  const whole = path.join(scratch, 'random-order.json');
  const fd = fs.openSync(whole, 'w');
  spawnSync(path.join(bin, 'ornview'), ['--json', file], { env: { LC_ALL: 'C' }, stdio: ['ignore', fd, 'ignore'] });
  fs.closeSync(fd);
  assert.ok(json.bytes.equals(fs.readFileSync(whole)));
  fs.rmSync(whole);
  // The user's file was read once for the table and every program.
  assert.equal(await page.$eval('body', (b) => b.dataset.fileReads), '1');
  fs.rmSync(file);
  fs.rmSync(expected);
  await page.close();
});

// Control codes, and bytes to which code page 857 gives no character (D5),
// in the title and in the texts.
function oddBytes() {
  const file = makeCardFile('odd-bytes', 'codepage 857\ntitle Octet # ici\ngroups 1 1\n' +
    'card N@E@D@ | CR@LF@back\\slash "q" #\nfree\ncard plain | text\n');
  const bytes = fs.readFileSync(file);
  const codes = [0x00, 0x1b, 0x7f, 0x0d, 0x0a];
  for (let i = bytes.indexOf('@'); i >= 0 && codes.length; i = bytes.indexOf('@', i)) {
    bytes[i] = codes.shift();
  }
  for (let i = bytes.indexOf('#'); i >= 0; i = bytes.indexOf('#', i)) bytes[i] = 0xd5;
  fs.writeFileSync(file, bytes);
  return file;
}

test('Control codes show as the listing shows them; free records as a count', async () => {
  const file = oddBytes();
  const page = await openPage();
  await give(page, file);
  assert.equal(await page.$eval('#code-page', (s) => s.value), '857');
  const cells = await cellsOf(page);
  const locale = await localeOf(page, '857');
  assert.deepEqual(cells, listedCards(path.basename(file), locale));
  assert.deepEqual(cells[0], ['N\\x00E\\x1BD\\x7F', 'CR\\x0DLF\\x0Aback\\\\slash "q" \\xD5']);
  const header = await page.$$eval('#header dt, #header dd', (e) => e.map((x) => x.textContent));
  assert.equal(header[header.indexOf('Title') + 1], 'Octet \\xD5 ici');
  assert.equal(header[header.indexOf('Free records') + 1], '1 (record 2)');
  await page.close();
});

test('Convert of a damaged source offers the partial file and points to Rescue', async () => {
  for (const [what, record, value] of [['loop', 1, 3], ['past-end', 2, 999]]) {
    const name = `damaged-${what}.orn`;
    const file = makeCardFile(`damaged-${what}`, 'groups 1 1\ncard a | 1\ncard b | 2\ncard c | 3\n');
    const bytes = fs.readFileSync(file);
    setLink(bytes, record, 3, value);
    fs.writeFileSync(file, bytes);
    const expected = 'expected-partial.orn';
    fs.rmSync(path.join(scratch, expected), { force: true });
    const r = native('orn2ansi', [name, '/v', expected, '/y'], 'C');
    assert.notEqual(r.status, 0, what);
    const page = await openPage();
    await give(page, file);
    await page.click('#convert');
    await settled(page);
    // The same report but for the code address, which is the module's.
    const address = (t) => t.replace(/ [0-9A-F]{8}\./, ' ADDRESS.');
    assert.equal(address(await page.textContent('#messages')),
      address(r.out.toString('latin1').replaceAll(expected, `damaged-${what}.ansi.orn`)), what);
    await page.waitForSelector('#partial:not([hidden])');
    const partial = await downloadFrom(page, '#partial-download');
    assert.equal(partial.name, `damaged-${what}.ansi.orn`);
    assert.ok(partial.bytes.equals(fs.readFileSync(path.join(scratch, expected))), what);
    const rescued = await downloadFrom(page, '#partial-rescue');
    assert.equal(rescued.name, `damaged-${what}.rescued.orn`);
    await page.close();
  }
});

// Many cards, a few of them with accents (one near the end) and one with a
// control code.
function manyCards() {
  const lines = ['title Beaucoup', 'groups 1 1'];
  for (let i = 1; i <= 3000; i++) {
    const text = i % 1000 === 999 ? `Crème n° ${i}` : `carte ${i}`;
    lines.push(`card ${text} | ${i === 1500 ? 'ESC@here brûlée' : 'rien'}`);
  }
  const file = makeCardFile('many', `${lines.join('\n')}\n`);
  const bytes = fs.readFileSync(file);
  bytes[bytes.indexOf('ESC@') + 3] = 0x1b;
  fs.writeFileSync(file, bytes);
  return file;
}

test('The table holds only the rows in view, and scrolls to the last card', async () => {
  const file = manyCards();
  const page = await openPage();
  await give(page, file);
  const header = await page.$$eval('#header dd', (e) => e.map((x) => x.textContent));
  assert.ok(header.includes('3000'), `${header}`);
  const first = await page.$$eval('#cards tbody th', (e) => e.map((x) => x.textContent));
  assert.ok(first.length > 0 && first.length < 100, `${first.length} rows in the document`);
  assert.equal(first[0], '1');
  await page.$eval('#rows', (r) => { r.scrollTop = r.scrollHeight; });
  await page.waitForFunction(() => [...document.querySelectorAll('#cards tbody th')].pop()
    ?.textContent === '3000');
  // The last row is in view, not below the scroll area.
  const inView = await page.evaluate(() => {
    const row = [...document.querySelectorAll('#cards tbody tr')].pop().getBoundingClientRect();
    const view = document.getElementById('rows').getBoundingClientRect();
    return row.bottom <= view.bottom + 1 && row.top >= view.top;
  });
  assert.ok(inView);
  await page.close();
});

// Types a search and waits until the worker has looked through every card.
async function search(page, text) {
  await page.fill('#search', text);
  await page.waitForFunction((t) => document.body.dataset.searched === t, text);
  return {
    count: await page.textContent('#found'),
    records: await page.$$eval('#cards tbody th', (e) => e.map((x) => x.textContent)),
  };
}

test('Find cards: case and accents ignored, over the whole file, and export of the cards found', async () => {
  const file = manyCards();
  const page = await openPage();
  await give(page, file);
  assert.equal(await page.isVisible('#csv-found'), false);
  for (const [text, records] of [['CREME', ['999', '1999', '2999']], ['crème N°', ['999', '1999', '2999']],
    ['brulee', ['1500']], ['nothing like it', []]]) {
    const got = await search(page, text);
    assert.deepEqual(got.records, records, text);
    assert.match(got.count, new RegExp(`^${records.length} cards? found$`), text);
  }
  const got = await search(page, 'here BRÛ');
  assert.deepEqual(got.records, ['1500']);
  const cells = await cellsOf(page);
  assert.deepEqual(cells, [['carte 1500', 'ESC\\x1Bhere brûlée']]);
  // The found cards' exports: the lines and cards of the whole file's for them.
  await search(page, 'creme');
  const csv = await downloadFrom(page, '#csv-found');
  assert.equal(csv.name, 'many.found.csv');
  const whole = native('ornview', ['--csv', 'many.orn'], 'C').out.toString('utf8').split('\r\n');
  assert.equal(csv.bytes.toString('utf8'), [whole[0], ...whole.filter((l) =>
    /^(999|1999|2999),/.test(l)), ''].join('\r\n'));
  const jsonText = (await downloadFrom(page, '#json-found')).bytes.toString('utf8');
  const json = JSON.parse(jsonText);
  const wholeJson = native('ornview', ['--json', 'many.orn'], 'C').out.toString('utf8');
  const all = JSON.parse(wholeJson);
  assert.deepEqual(json.header, all.header);
  assert.deepEqual(json.cards, all.cards.filter((c) => [999, 1999, 2999].includes(c.record)));
  // Byte for byte: ornview's document with the other cards' lines left out,
  // and the search, as folded, last.
  const card = /^ {4}\{"record": (\d+),/;
  const kept = wholeJson.split('\n').filter((l) => !card.test(l) || /^(999|1999|2999)$/.test(l.match(card)[1]));
  const last = kept.findLastIndex((l) => card.test(l));
  kept[last] = kept[last].replace(/,$/, '');
  assert.equal(jsonText, kept.join('\n').replace(/\n}\n$/, ',\n  "search": "creme"\n}\n'));
  // An empty search shows every card again, and no export of cards found.
  const again = await search(page, '');
  assert.equal(again.records[0], '1');
  assert.equal(await page.isVisible('#csv-found'), false);
  await page.close();
});

test('A run that lasts more than half a second shows its progress', async () => {
  const page = await openPage();
  await give(page, samples()[0]);
  await page.evaluate(() => { document.body.dataset.testDelay = '1200'; });
  await page.click('#check');
  await page.waitForSelector('#progress:not([hidden])');
  assert.match(await page.textContent('#progress-text'), /^Checking… \d+\.\d s$/);
  assert.equal(await page.$eval('#check', (b) => b.disabled), true);
  await settled(page);
  assert.equal(await page.isVisible('#progress'), false);
  assert.match(await page.textContent('#messages'), /valid card file/);
  await page.close();
});

test('Usable with the keyboard alone and on a phone screen', async () => {
  const page = await context.newPage({ viewport: { width: 390, height: 844 } });
  await page.setViewportSize({ width: 390, height: 844 });
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="true"]');
  await give(page, samples()[0]);
  // Tab from the file field reaches the code page and every button.
  await page.focus('#file');
  const reached = [];
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press('Tab');
    reached.push(await page.evaluate(() => document.activeElement.id));
  }
  for (const id of ['code-page', 'convert', 'csv', 'json', 'check', 'rescue']) {
    assert.ok(reached.includes(id), `${id} not reached: ${reached}`);
  }
  // The message box is no Tab stop while it has nothing to scroll, and has a name.
  assert.ok(!reached.includes('messages'), `${reached}`);
  assert.equal(await page.getAttribute('#messages', 'role'), 'status');
  assert.ok(await page.getAttribute('#messages', 'aria-label'));
  await page.focus('#check');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /valid card file/.test(document.getElementById('messages').textContent));
  const overflow = await page.evaluate(() =>
    document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.ok(overflow <= 0, `the page is ${overflow} px wider than a phone screen`);
  await page.close();
});

test('The page\'s policy blocks every connection, image and socket to elsewhere', async () => {
  // A page of its own: the browser reports each refusal on the console.
  const page = await context.newPage();
  await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="true"]');
  const blocked = await page.evaluate(async () => {
    const seen = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      seen.push(`${e.effectiveDirective} ${e.blockedURI}`));
    await fetch('https://example.org/data').catch(() => {});
    const image = new Image();
    image.src = 'https://example.org/picture.png';
    document.body.append(image);
    try {
      new WebSocket('wss://example.org/socket');
    } catch (e) {
      // Refused at once or by an event: the report below says which rule.
    }
    for (let i = 0; i < 50 && seen.length < 3; i++) await new Promise((r) => setTimeout(r, 20));
    return seen.sort();
  });
  assert.deepEqual(blocked, ['connect-src https://example.org/data',
    'connect-src wss://example.org/socket', 'img-src https://example.org/picture.png']);
  await page.close();
});

test('No network request, no error in the console', () => {
  const outside = requests.filter((u) => !u.startsWith('file:') && !u.startsWith('blob:') &&
    !u.startsWith('data:'));
  assert.deepEqual(outside, []);
  const own = new Set(requests.filter((u) => u.startsWith('file:')).map((u) => path.basename(
    fileURLToPath(u))));
  assert.deepEqual([...own], ['orn2ansi.html']);
  assert.deepEqual(problems, []);
});
