// Takes the picture of the page that the README shows: the French sample
// opened and searched for "chateau" (which finds CHÂTEAU), in a window of a
// laptop's width.
//
//   node web/test/screenshot.mjs [OUTPUT.png]
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const pageFile = path.resolve(root, process.env.ORN_PAGE || 'build/web/orn2ansi.html');
const output = path.resolve(process.argv[2] || path.join(root, 'docs', 'web-page.png'));

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage({ viewport: { width: 1100, height: 900 } });
await page.goto(pathToFileURL(pageFile).href);
await page.waitForSelector('body[data-ready="true"]');
await page.setInputFiles('#file', path.join(root, 'examples', 'ile-de-france.orn'));
await page.waitForSelector('#contents:not([hidden])');
await page.click('#check');
await page.waitForFunction(() => document.getElementById('messages').textContent.length > 0);
await page.fill('#search', 'chateau');
await page.waitForFunction(() => document.body.dataset.searched === 'chateau');
await page.screenshot({ path: output, fullPage: true });
await browser.close();
console.log(`wrote ${output}`);
