// The web page's size and speed: its bytes and gzip bytes and the module's; conversions per
// second of the module against the native core on the same texts, in alternating paired rounds
// (the command line's line loop as the batch box runs it, and the library's call for one text as
// each keystroke makes it); and in Chromium the time from navigation until the first
// conversion's result is in the page, against the load event of the same page without its
// script, alternating in one browser run.
// Usage: node web/bench/page-bench.mjs [--rounds N] [--lines N]
// (the web and linux presets built; ZARVO_WEB_BUILD and ZARVO_PAIR_BENCH say where)
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';
import { PC_TO_SNES, SNES_TO_PC } from '../src/zarvo.js';
import { launchChromium, modulePath, pageConverter, pagePath, random, sourceDir } from '../test/helpers.mjs';

const option = (name, fallback) => {
    const i = process.argv.indexOf(`--${name}`);
    return i > 0 ? Number(process.argv[i + 1]) : fallback;
};
const rounds = option('rounds', 15);
const lineCount = option('lines', 200000);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values) => `${Math.min(...values).toFixed(2)}-${Math.max(...values).toFixed(2)}`;
const kib = (bytes) => `${bytes.toLocaleString('en')} bytes (${(bytes / 1024).toFixed(1)} KiB)`;
const pairBench = process.env.ZARVO_PAIR_BENCH ?? join(sourceDir, 'build', 'linux', 'bench', 'page-pair-bench');
if (!existsSync(pairBench)) throw new Error(`no ${pairBench}: build the linux preset first`);

// Sizes.
const page = readFileSync(pagePath);
const wasm = readFileSync(modulePath);
console.log(`page:   ${kib(page.length)}, gzip -9 ${kib(gzipSync(page, { level: 9 }).length)}`);
console.log(`module: ${kib(wasm.length)}, gzip -9 ${kib(gzipSync(wasm, { level: 9 }).length)}`);

// The same texts on both sides, in the shapes people type them.
const next = random(1);
const hex = (n, digits) => n.toString(16).toUpperCase().padStart(digits, '0');
const texts = Array.from({ length: lineCount }, (_, i) => {
    const v = next.int(0x1000000);
    return [hex(v, 6), `$${hex(v >> 16, 2)}:${hex(v & 0xFFFF, 4)}`, `0x${v.toString(16)}`, `${hex(v >> 16, 2)} ${hex(v & 0xFFFF, 4)}`][i % 4];
});
const dir = mkdtempSync(join(tmpdir(), 'zarvo-web-bench-'));
const input = join(dir, 'texts.txt');
const lines = `${texts.join('\n')}\n`;
writeFileSync(input, lines);
const inputBytes = new TextEncoder().encode(lines);

const converter = await pageConverter();
const settings = { map: 0, copierHeader: true, formatResults: true };
converter.setOptions(settings);
const seconds = (start) => Number(process.hrtime.bigint() - start) / 1e9;
const rates = { nativeBatch: [], moduleBatch: [], nativeText: [], moduleText: [], bindingText: [] };
const ratios = { batch: [], text: [] };
for (let round = 0; round < rounds; round++) {
    const run = spawnSync(pairBench, [input, String(settings.map), '1', '1', '0'], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(run.stderr);
    const native = JSON.parse(run.stdout);

    // The batch box's loop in the module, its output collected as the page collects it.
    const batch = converter.batch;
    batch.input = inputBytes;
    batch.at = 0;
    batch.chunks = [];
    let start = process.hrtime.bigint();
    converter.x.convert_batch(SNES_TO_PC, false, false);
    const moduleBatch = lineCount / seconds(start);
    const batchBytes = batch.chunks.reduce((n, chunk) => n + chunk.length, 0);
    if (batchBytes !== native.batchBytes) throw new Error(`the module wrote ${batchBytes} bytes, the native loop ${native.batchBytes}`);

    // One text at a time: the module's call with its text in place, and the page's whole path
    // through the binding (the text encoded, the result read back).
    start = process.hrtime.bigint();
    for (const text of texts) converter.x.convert_text(SNES_TO_PC, converter.put(text));
    const moduleText = lineCount / seconds(start);
    start = process.hrtime.bigint();
    for (const text of texts) converter.convertText(PC_TO_SNES, text);
    rates.bindingText.push(lineCount / seconds(start));

    rates.nativeBatch.push(lineCount / native.batchSeconds);
    rates.moduleBatch.push(moduleBatch);
    rates.nativeText.push(lineCount / native.textSeconds);
    rates.moduleText.push(moduleText);
    ratios.batch.push(moduleBatch / (lineCount / native.batchSeconds));
    ratios.text.push(moduleText / (lineCount / native.textSeconds));
}
rmSync(dir, { recursive: true, force: true });
const m = (v) => `${Math.round(median(v)).toLocaleString('en')}/s`;
console.log(`conversions per second, median of ${rounds} paired rounds of ${lineCount.toLocaleString('en')} texts (LoROM, header, format):`);
console.log(`  the batch loop, native core:            ${m(rates.nativeBatch)}`);
console.log(`  the batch loop, module in Node:         ${m(rates.moduleBatch)}  module/native ${median(ratios.batch).toFixed(2)} (pairs ${spread(ratios.batch)})`);
console.log(`  zarvo_convert_text a text, native:      ${m(rates.nativeText)}`);
console.log(`  zarvo_convert_text a text, module:      ${m(rates.moduleText)}  module/native ${median(ratios.text).toFixed(2)} (pairs ${spread(ratios.text)})`);
console.log(`  a text through the page's binding:      ${m(rates.bindingText)}`);

// Start-up: the first conversion in the page against the load event of the page without its
// script (its module's text stays), one tab after the other in one browser.
const dirPages = mkdtempSync(join(tmpdir(), 'zarvo-web-bench-'));
const bare = join(dirPages, 'no-script.html');
writeFileSync(bare, page.toString('utf8').replace(/<script>[^]*?<\/script>/, ''));
const browser = await launchChromium();
const context = await browser.newContext();
const first = [];
const load = [];
const startRatios = [];
for (let round = 0; round < rounds * 2; round++) {
    const pair = [];
    for (const [url, times, measure] of [
        [pathToFileURL(pagePath).href, first, () => performance.getEntriesByName('zarvo-first-conversion')[0]?.startTime],
        [pathToFileURL(bare).href, load, () => performance.getEntriesByType('navigation')[0].loadEventStart || undefined],
    ]) {
        const tab = await context.newPage();
        await tab.goto(url, { waitUntil: 'load' });
        await tab.waitForFunction(measure);
        const time = await tab.evaluate(measure);
        times.push(time);
        pair.push(time);
        await tab.close();
    }
    startRatios.push(pair[0] / pair[1]);
}
const version = browser.version();
await browser.close();
rmSync(dirPages, { recursive: true, force: true });
console.log(`Chromium ${version}, median of ${first.length} alternating loads from disk:`);
console.log(`  navigation to the first conversion in the page:  ${median(first).toFixed(1)} ms`);
console.log(`  navigation to load, the page without its script: ${median(load).toFixed(1)} ms`);
console.log(`  ratio of the medians ${(median(first) / median(load)).toFixed(2)}, median of the pairs ${median(startRatios).toFixed(2)} (pairs ${spread(startRatios)})`);
