// The WebAssembly module under Node.js, without the page: each program in it
// starts as it starts on Linux, so the same command line in the same locale
// gives the same bytes, statuses and files as the Linux build.
//
//   ORN_MODULE=build/web/orn.js ORN_BIN=build/ci node --test web/test/module.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const moduleFile = path.resolve(root, process.env.ORN_MODULE || 'build/web/orn.js');
const bin = path.resolve(root, process.env.ORN_BIN || 'build/ci');
// Each instance listens to the process's events.
process.setMaxListeners(0);
const createOrnModule = createRequire(import.meta.url)(moduleFile);

// Runs one program of the module in a fresh instance, with files put in its
// working folder and these environment variables only.
async function inModule(program, args, files, env) {
  const out = [];
  const err = [];
  let status = null;
  const module = await createOrnModule({
    noInitialRun: true,
    print: () => {},
    printErr: () => {},
    onExit: (code) => { status = code; },
    quit: (code, toThrow) => { throw toThrow; },
    preRun: [(m) => {
      m.FS.init(() => null, (b) => { if (b !== null) out.push(b & 255); },
                (b) => { if (b !== null) err.push(b & 255); });
      for (const name of ['LC_ALL', 'LC_CTYPE', 'LANG', 'LANGUAGE']) delete m.ENV[name];
      Object.assign(m.ENV, env);
    }],
  });
  module.FS.mkdir('/work');
  module.FS.chdir('/work');
  for (const [name, bytes] of Object.entries(files)) module.FS.writeFile(name, bytes);
  try {
    module.callMain([program, ...args]);
  } catch (e) {
    if (!e || e.name !== 'ExitStatus') throw e;
  }
  const written = {};
  for (const name of module.FS.readdir('/work')) {
    if (name !== '.' && name !== '..') written[name] = Buffer.from(module.FS.readFile(name));
  }
  return { status, out: Buffer.from(out), err: Buffer.from(err), files: written };
}

// The same on Linux, in a scratch folder.
function native(program, args, files, env) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orn-module-'));
  try {
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
    const r = spawnSync(path.join(bin, program), args, { cwd: dir, env: { PATH: process.env.PATH, ...env } });
    const written = {};
    for (const name of fs.readdirSync(dir)) written[name] = fs.readFileSync(path.join(dir, name));
    return { status: r.status, out: r.stdout, err: r.stderr, files: written };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The French sample declares 850; declaring 863, which no table has, leaves
// the choice of OEM code page to the locale.
const french = fs.readFileSync(path.join(root, 'examples/ile-de-france.orn'));
const unknownPage = Buffer.from(french);
unknownPage.writeUInt16LE(863, 61 + 22);

const locales = [
  { LC_ALL: 'fr_FR.UTF-8' },
  { LANG: 'fr_FR.UTF-8' },
  { LC_CTYPE: 'ru_RU.UTF-8', LANG: 'C' },
  { LC_ALL: '', LC_CTYPE: '', LANG: 'el_GR.UTF-8' },
  { LC_ALL: 'C', LANG: 'fr_FR.UTF-8' },
  {},
];

const runs = [
  ['ornview', ['unknown.orn']],
  ['ornview', ['--check', 'unknown.orn']],
  ['ornview', ['--csv', 'unknown.orn']],
  ['ornview', ['--json', 'unknown.orn']],
  ['ornrescue', ['unknown.orn', 'rescued.orn']],
  ['orn2ansi', ['unknown.orn', '/v', 'converted.orn']],
];

test('every program follows LC_ALL, LC_CTYPE and LANG as on Linux', async () => {
  for (const env of locales) {
    for (const [program, args] of runs) {
      const what = `${program} ${args.join(' ')} ${JSON.stringify(env)}`;
      const files = { 'unknown.orn': unknownPage };
      const expected = native(program, args, files, env);
      const got = await inModule(program, args, files, env);
      assert.equal(got.status, expected.status, what);
      assert.deepEqual(got.out, expected.out, what);
      assert.deepEqual(got.err, expected.err, what);
      assert.deepEqual(got.files, expected.files, what);
    }
  }
});

test('a file whose name begins with a dash, after --', async () => {
  const files = { '-tiret.orn': french };
  for (const [program, args] of [
    ['ornview', ['--', '-tiret.orn']],
    ['ornview', ['--json', '--', '-tiret.orn']],
    ['ornrescue', ['--', '-tiret.orn', '-rescued.orn']],
  ]) {
    const env = { LC_ALL: 'fr_FR.UTF-8' };
    const expected = native(program, args, files, env);
    const got = await inModule(program, args, files, env);
    assert.equal(expected.status, 0, `${program} ${args.join(' ')}: ${expected.err}`);
    assert.equal(got.status, expected.status);
    assert.deepEqual(got.out, expected.out);
    assert.deepEqual(got.files, expected.files);
  }
});
