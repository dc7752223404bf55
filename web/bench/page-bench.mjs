// The web page's size and speed: its bytes and gzip bytes and the module's; conversions per
// second of the module against the native command line on the same lines, in alternating
// paired runs; and in Chromium the time from navigation until the first conversion's result is
// in the page, against the load event of the same page without its script, alternating too.
// Usage: node web/bench/page-bench.mjs [--rounds N] [--lines N]
// (the web and linux presets built; ZARVO_WEB_BUILD and ZARVO_CLI say where, as for the tests)
import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { PC_TO_SNES, SNES_TO_PC } from '../src/zarvo.js';
import { cliPath, launchChromium, modulePath, pageConverter, pagePath, random, requireCli } from '../test/helpers.mjs';

const option = (name, fallback) => {
    const i = process.argv.indexOf(`--${name}`);
    return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const rounds = option('rounds', 15);
const lineCount = option('lines', 1000000);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kib = (bytes) => `${bytes} bytes (${(bytes / 1024).toFixed(1)} KiB)`;

// Sizes.
const page = readFileSync(pagePath);
const wasm = readFileSync(modulePath);
console.log(`page:   ${kib(page.length)}, gzip -9 ${kib(gzipSync(page, { level: 9 }).length)}`);
console.log(`module: ${kib(wasm.length)}, gzip -9 ${kib(gzipSync(wasm, { level: 9 }).length)}`);

// Conversions per second: the same lines through the command line's loop, natively and in the module.
requireCli();
const next = random(1);
const hex = (n) => n.toString(16).toUpperCase().padStart(6, '0');
const lines = Array.from({ length: lineCount }, () => hex(next.int(0x1000000))).join('\n') + '\n';
const dir = mkdtempSync(join(tmpdir(), 'zarvo-web-bench-'));
const input = join(dir, 'lines.txt');
writeFileSync(input, lines);
const converter = await pageConverter();
converter.setOptions({ map: 'lorom', copierHeader: true, formatResults: true });
const texts = lines.split('\n', 100000);
const native = [];
const module = [];
const binding = [];
for (let round = 0; round < rounds; round++) {
    let start = process.hrtime.bigint();
    const run = spawnSync(cliPath, ['--header', '--format', '--jobs', '1'], { input: readFileSync(input), maxBuffer: 1 << 30 });
    native.push(lineCount / (Number(process.hrtime.bigint() - start) / 1e9));
    if (run.status !== 0) throw new Error(run.stderr.toString());
    start = process.hrtime.bigint();
    const output = converter.convertLines(SNES_TO_PC, lines);
    module.push(lineCount / (Number(process.hrtime.bigint() - start) / 1e9));
    if (output.length !== run.stdout.length) throw new Error('the module and the command line differ');
    // The page's own path: one text at a time through the binding, as each keystroke goes.
    start = process.hrtime.bigint();
    for (const text of texts) converter.convertText(PC_TO_SNES, text);
    binding.push(texts.length / (Number(process.hrtime.bigint() - start) / 1e9));
}
rmSync(dir, { recursive: true, force: true });
const m = (v) => `${Math.round(median(v)).toLocaleString('en')}/s`;
console.log(`lines converted, median of ${rounds} paired rounds of ${lineCount.toLocaleString('en')} lines:`);
console.log(`  native command line (whole process, one thread): ${m(native)}`);
console.log(`  module in Node, the same loop:                   ${m(module)}  (${(median(module) / median(native)).toFixed(2)}x)`);
console.log(`  one text at a time through the page's binding:  ${m(binding)}`);

// Start-up: the first conversion in the page against the load event of the page without its script.
const dirPages = mkdtempSync(join(tmpdir(), 'zarvo-web-bench-'));
const bare = join(dirPages, 'no-script.html');
writeFileSync(bare, page.toString('utf8').replace(/<script>[^]*?<\/script>/, ''));
const browser = await launchChromium();
const context = await browser.newContext();
const first = [];
const load = [];
for (let round = 0; round < rounds * 2; round++) {
    for (const [url, times, measure] of [
        [pathToFileURL(pagePath).href, first, () => performance.getEntriesByName('zarvo-first-conversion')[0]?.startTime],
        [pathToFileURL(bare).href, load, () => performance.getEntriesByType('navigation')[0].loadEventStart || undefined],
    ]) {
        const tab = await context.newPage();
        await tab.goto(url, { waitUntil: 'load' });
        await tab.waitForFunction(measure);
        times.push(await tab.evaluate(measure));
        await tab.close();
    }
}
await browser.close();
rmSync(dirPages, { recursive: true, force: true });
console.log(`Chromium, median of ${first.length} alternating loads from disk:`);
console.log(`  navigation to the first conversion in the page: ${median(first).toFixed(1)} ms`);
console.log(`  navigation to load, the page without its script: ${median(load).toFixed(1)} ms`);
console.log(`  ratio: ${(median(first) / median(load)).toFixed(2)}x`);
