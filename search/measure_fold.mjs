// Measures how the page folded a text for its search, so that the module
// folds exactly the same way: lower case without accents, as
//
//   text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase()
//
// in the browser's JavaScript. Run by hand with Node.js (Chromium's V8; the
// table's first lines name its Unicode version), from the project's root:
//
//   node search/measure_fold.mjs cardfile/codepages > search/fold.tsv
//
// Tabulated: every character a code page gives, U+FFFD, and every other
// character of the Basic Multilingual Plane that folding changes (what a
// search may be typed with). Lower case is the one rule that looks at the
// neighbours of a character: a capital sigma at the end of a word becomes
// the final sigma. Which neighbours end a word is measured too, from the
// left and from the right of the character once its accents are off:
// "cased" (a letter that has a case), "ignorable" (looked through, as an
// apostrophe or a removed accent) or "other". The script checks that the
// table, with that rule, folds random texts of these characters as the
// browser does, and fails otherwise.
import fs from 'node:fs';
import path from 'node:path';

const dir = process.argv[2];
if (!dir) throw new Error('usage: node measure_fold.mjs CODEPAGE_FOLDER');

const fold = (text) => text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
const unaccented = (text) => text.normalize('NFD').replace(/\p{M}/gu, '');
const isSurrogate = (c) => c >= 0xd800 && c <= 0xdfff;

const chosen = new Set([0xfffd]);
for (const name of fs.readdirSync(dir).filter((n) => /^cp\d+\.tsv$/.test(n))) {
  for (const line of fs.readFileSync(path.join(dir, name), 'utf8').split('\n')) {
    const m = line.match(/^[0-9A-F]{2}\tU\+([0-9A-F]+)\t/);
    if (m) chosen.add(parseInt(m[1], 16));
  }
}
// Hangul syllables, which fall apart into their letters, are left out: no
// code page has either, so a search with them finds nothing either way.
const isHangul = (c) => c >= 0xac00 && c <= 0xd7a3;
for (let c = 0; c <= 0xffff; c++) {
  if (!isSurrogate(c) && !isHangul(c) && fold(String.fromCodePoint(c)) !== String.fromCodePoint(c)) chosen.add(c);
}

// What a capital sigma after (or before) this text becomes tells whether
// the text ends (or starts) a word.
function seenFromRight(text) {
  if (fold(`${text}Σ`).endsWith('ς')) return 'cased';
  return fold(`A${text}Σ`).endsWith('ς') ? 'ignorable' : 'other';
}
function seenFromLeft(text) {
  if (fold(`AΣ${text}`).startsWith('aσ')) return 'cased';
  return fold(`AΣ${text}B`).startsWith('aσ') ? 'ignorable' : 'other';
}

const hex = (c) => c.toString(16).toUpperCase().padStart(4, '0');
const codes = (text) => [...text].map((ch) => hex(ch.codePointAt(0))).join(' ') || '-';
const rows = new Map();
const lines = ['# How the page folds a character for its search, measured by search/measure_fold.mjs',
  `# with Node.js ${process.version} (ICU ${process.versions.icu}, Unicode ${process.versions.unicode}).`,
  '# fold: the characters it becomes ("-": none); left, right: how the character, accents off,',
  '# ends a word for a capital sigma after (right) or before (left) it. Not typed by hand.',
  'code\tfold\tleft\tright'];
for (const c of [...chosen].sort((a, b) => a - b)) {
  const ch = String.fromCodePoint(c);
  const bare = unaccented(ch);
  const row = { fold: fold(ch), left: seenFromLeft(bare), right: seenFromRight(bare) };
  rows.set(c, row);
  lines.push(`${hex(c)}\t${codes(row.fold)}\t${row.left}\t${row.right}`);
}

// The table's folding, as the module does it.
function folded(text) {
  const chars = [...text].map((ch) => ch.codePointAt(0));
  const row = (c) => rows.get(c) || { fold: String.fromCodePoint(c), left: 'other', right: 'other' };
  let out = '';
  chars.forEach((c, i) => {
    if (c === 0x3a3) {
      let before = false;
      for (let j = i - 1; j >= 0; j--) {
        const k = row(chars[j]).right;
        if (k !== 'ignorable') { before = k === 'cased'; break; }
      }
      let after = false;
      for (let j = i + 1; j < chars.length; j++) {
        const k = row(chars[j]).left;
        if (k !== 'ignorable') { after = k === 'cased'; break; }
      }
      out += before && !after ? 'ς' : 'σ';
    } else {
      out += row(c).fold;
    }
  });
  return out;
}

// Random texts, rich in sigmas and in what surrounds words.
const pool = [...chosen];
const around = [0x3a3, 0x3a3, 0x27, 0x2e, 0x20, 0x41, 0x301, 0x3b1, 0x386];
let seed = 12345;
const random = (n) => {
  seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
  return (seed >>> 8) % n;
};
for (let t = 0; t < 300000; t++) {
  let text = '';
  for (let n = 1 + random(8); n > 0; n--) {
    const c = random(3) === 0 ? around[random(around.length)] : pool[random(pool.length)];
    text += String.fromCodePoint(c);
  }
  if (folded(text) !== fold(text)) {
    throw new Error(`the table folds ${codes(text)} to ${codes(folded(text))}, the page to ${codes(fold(text))}`);
  }
}
process.stdout.write(`${lines.join('\n')}\n`);
