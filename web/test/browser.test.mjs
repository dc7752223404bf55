// The page in Chromium, opened from disk as a user opens it: typing key by key and by paste,
// every option, the file chooser and a drop, storage across a reload, the keyboard alone, an
// accessibility scan, the layout at 320 px and at 200 % zoom, and no request beyond the page.
// Screenshots of the light and dark page at 1280 and 320 px are kept beside the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync, openSync, ftruncateSync, closeSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchChromium, pagePath, romImage, runCli, webBuild } from './helpers.mjs';

const pageUrl = pathToFileURL(pagePath).href;
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const artifacts = join(webBuild, 'artifacts');
const MiB = 1 << 20;
let browser;
let dir;

before(async () => {
    browser = await launchChromium();
    dir = mkdtempSync(join(tmpdir(), 'zarvo-web-browser-'));
    mkdirSync(artifacts, { recursive: true });
});
after(async () => {
    await browser?.close();
    rmSync(dir, { recursive: true, force: true });
});

// A fresh profile (empty storage) with the page loaded and its first conversion shown.
async function openPage(options = {}) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, ...options });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.errors = errors;
    await page.goto(pageUrl);
    await ready(page);
    return { context, page };
}

const ready = (page) => page.waitForFunction(() => document.getElementById('p1').textContent !== '');

// What the window shows: the two fields, both panels (label and value on two lines) and the arrow.
async function shown(page) {
    return page.evaluate(() => ({
        left: document.getElementById('f1').value,
        right: document.getElementById('f2').value,
        leftPanel: document.getElementById('p1').textContent,
        rightPanel: document.getElementById('p2').textContent,
        arrow: document.getElementById('arrow').textContent,
    }));
}

// The command line's answer for one text: the other field and the two panels as the page shows them.
function cliAnswer(args, text) {
    const [field, snes, pc] = runCli(args, `${text}\n`).stdout.trimEnd().split('\t');
    const panel = (p) => p.replace(/ (\$[0-9A-F]{2}:[0-9A-F]{4})$/, '\n$1');
    return { field, snesPanel: panel(snes), pcPanel: panel(pc) };
}

async function retype(page, selector, text) {
    await page.fill(selector, '');
    await page.locator(selector).pressSequentially(text);
}

function writeRom(name, layout) {
    const path = join(dir, name);
    writeFileSync(path, romImage(layout));
    return path;
}

test('typing key by key converts at each change of the value, as the window does', async () => {
    const { context, page } = await openPage();
    // The first run shows the first ROM byte after the copier header, from the PC side.
    assert.deepEqual(await shown(page), {
        left: '$00:8000', right: '200', leftPanel: 'SNES LoROM\n$00:8000', rightPanel: 'PC File Address\n$00:0200', arrow: '<',
    });
    await page.fill('#f1', '');
    await page.locator('#f1').press('8');
    assert.deepEqual(await shown(page), {
        left: '8', right: '$00:0C1B', leftPanel: 'SNES RAM\n$7E:0008', rightPanel: 'ZSNES ZST\n$00:0C1B', arrow: '>',
    });
    await page.locator('#f1').pressSequentially('08000');
    assert.equal((await shown(page)).right, '$00:0200');
    assert.equal((await shown(page)).leftPanel, 'SNES LoROM\n$80:8000');

    // A character that is no digit runs no conversion: the PC field keeps what was typed there.
    await retype(page, '#f2', '0x200');
    assert.equal((await shown(page)).right, '0X200', 'upper case, as the window\'s fields');
    assert.equal((await shown(page)).left, '$00:8000');
    await page.locator('#f1').press('End');
    await page.locator('#f1').press('g');
    assert.deepEqual(await shown(page), {
        left: '$00:8000G', right: '0X200', leftPanel: 'SNES LoROM\n$00:8000', rightPanel: 'PC File Address\n$00:0200', arrow: '<',
    });
    // Digits after the sixth change nothing either.
    await retype(page, '#f1', '0012345');
    assert.equal((await shown(page)).leftPanel, 'SNES RAM\n$7E:1234');
    await page.locator('#f1').press('6');
    assert.equal((await shown(page)).leftPanel, 'SNES RAM\n$7E:1234');
    // The same value in another form converts nothing: $7E:1234 is what the SNES side holds.
    await retype(page, '#f1', '7E1234');
    assert.equal((await shown(page)).left, '7E1234');
    assert.deepEqual(page.errors, []);
    await context.close();
});

test('a paste converts once, upper-cased one character for one, its first 18 characters counted', async () => {
    const { context, page } = await openPage();
    for (const [text, field, panel] of [
        ['$c0:1234', '$20:1434', 'SNES LoROM\n$C0:1234'],
        ['ééééééééé12', '$00:0C25', 'SNES RAM\n$7E:0012'],
        ['😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀808000', '$00:0C13', 'SNES RAM\n$7E:0000'],
        ['ßq 80:8000', '$00:0200', 'SNES LoROM\n$80:8000'],
    ]) {
        await page.fill('#f1', '');
        await page.focus('#f1');
        await page.keyboard.insertText(text);
        const now = await shown(page);
        assert.equal(now.right, field, text);
        assert.equal(now.leftPanel, panel, text);
    }
    assert.equal((await shown(page)).left, 'ßQ 80:8000');
    await context.close();
});

test('every mode, the copier header, Format Results and PC on Left Side convert as the command line does', async () => {
    const { context, page } = await openPage();
    await retype(page, '#f1', '808000');
    const maps = ['lorom', 'lorom80', 'hirom', 'exlorom', 'exhirom', 'ram', 'vram', 'sa1', 'superfx'];
    for (const [i, map] of maps.entries()) {
        await page.locator(`[name=map][value="${i}"]`).click();
        const expected = cliAnswer(['--map', map, '--header', '--format'], '808000');
        const now = await shown(page);
        assert.deepEqual([now.right, now.leftPanel, now.rightPanel], [expected.field, expected.snesPanel, expected.pcPanel], map);
    }
    // The SA-1's registers: CXB maps block 5 into banks $00-$1F once bit 7 is set.
    await page.locator('[name=map][value="7"]').click();
    await retype(page, '#cxb', '85');
    await retype(page, '#bmaps', '1f');
    await retype(page, '#f1', '008000');
    let expected = cliAnswer(['--map', 'sa1', '--header', '--format', '--sa1-banks', '85,01,02,03', '--bmaps', '1F'], '008000');
    assert.equal((await shown(page)).right, expected.field);
    await retype(page, '#bmaps', '20');
    assert.equal(await page.getAttribute('#bmaps', 'aria-invalid'), 'true');

    await page.locator('[name=map][value="0"]').click();
    await page.locator('#header').click();
    assert.equal((await shown(page)).right, '$00:0000');
    await page.locator('#format').click();
    assert.equal((await shown(page)).right, '000000');
    assert.equal((await shown(page)).left, '008000', 'the typed field keeps its text');

    // The sides change places with their panels; the arrow turns; the typed text stays with its side.
    await page.locator('#pcleft').click();
    assert.deepEqual(await shown(page), {
        left: '000000', right: '008000', leftPanel: 'PC File Address\n$00:0000', rightPanel: 'SNES LoROM\n$00:8000', arrow: '<',
    });
    assert.equal(await page.textContent('#l1'), 'PC file offset');
    await retype(page, '#f1', '8000');
    assert.deepEqual(await shown(page), {
        left: '8000', right: '018000', leftPanel: 'PC File Address\n$00:8000', rightPanel: 'SNES LoROM\n$01:8000', arrow: '>',
    });
    await context.close();
});

test('the file chooser and a drop detect the map and header as Auto-Detect does, and show the header facts', async () => {
    const { context, page } = await openPage();
    const hirom = writeRom('hirom.smc', { size: 2 * MiB, copierHeader: true, headerAt: 0xFFC0, mapMode: 0x21 });
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#detect')]);
    await chooser.setFiles(hirom);
    await page.waitForSelector('#facts dt');
    assert.ok(await page.isChecked('[name=map][value="2"]'));
    assert.ok(await page.isChecked('#header'));
    const facts = await page.locator('#facts').evaluate((dl) => Array.from(dl.children, (e) => e.textContent));
    const plain = runCli(['--detect', hirom]).stdout.trimEnd().split('\n').flatMap((line) => {
        const colon = line.indexOf(':');
        return [line.slice(0, colon), line.slice(colon + 1).trim()];
    });
    assert.deepEqual(facts, plain);
    // The last input converts again under the new mode: $00:0200 is HiROM's $C0:0000.
    assert.equal((await shown(page)).left, '$C0:0000');

    // A drop of an SA-1 image: the window's own mode, and the map to use offered.
    const sa1 = romImage({ size: 4 * MiB, mapMode: 0x23, cartridgeType: 0x35 });
    await drop(page, 'sa1 ゲーム.sfc', sa1);
    await page.waitForSelector('#use-suggested:not([hidden])');
    assert.ok(await page.isChecked('[name=map][value="2"]'));
    assert.equal(await page.isChecked('#header'), false);
    await page.click('#use-suggested');
    assert.ok(await page.isChecked('[name=map][value="7"]'));
    assert.equal(await page.isDisabled('#cxb'), false);

    // No header anywhere: the window's message, and the copier header from the size all the same.
    await drop(page, 'blank.smc', new Uint8Array(0x8200));
    await page.waitForFunction(() => document.getElementById('message').textContent !== '');
    assert.equal(await page.textContent('#message'), 'Unknown ROM format...Cannot determine ROM memory map type.');
    assert.ok(await page.isChecked('#header'));
    assert.ok(await page.isChecked('[name=map][value="7"]'), 'the mode stays');
    assert.equal(await page.locator('#facts dt').count(), 0);
    assert.deepEqual(page.errors, []);
    await context.close();
});

async function drop(page, name, bytes) {
    const transfer = await page.evaluateHandle(([fileName, data]) => {
        const t = new DataTransfer();
        t.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], fileName));
        return t;
    }, [name, Buffer.from(bytes).toString('base64')]);
    await page.dispatchEvent('main', 'dragover', { dataTransfer: transfer });
    await page.dispatchEvent('main', 'drop', { dataTransfer: transfer });
}

test('a file of more than 4 GiB tells its map and size while the page goes on converting, its checksum not summed', { timeout: 240000 }, async () => {
    const { context, page } = await openPage();
    const path = join(dir, 'huge.smc');
    writeFileSync(path, romImage({ size: MiB, copierHeader: true, mapMode: 0x31, headerAt: 0xFFC0 }));
    const fd = openSync(path, 'r+');
    ftruncateSync(fd, 2 ** 32 + 0x8200);  // sparse: no disk is used
    closeSync(fd);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#detect')]);
    await chooser.setFiles(path);
    await retype(page, '#f1', '7E0000');
    assert.equal((await shown(page)).right, '$00:0C13');
    await page.waitForSelector('#facts dt', { timeout: 200000 });
    assert.ok(await page.isChecked('[name=map][value="4"]'), 'ExHiROM: more than 4 MiB');
    assert.match(await page.textContent('#facts'), new RegExp(`file size${2 ** 32 + 0x8200} bytes`));
    assert.match(await page.textContent('#facts'), /checksum validnot checked \(the file is larger than 64 MiB, far larger than any SNES image\)/);
    await context.close();
});

test('opened from disk with the browser offline, the page makes exactly one request: itself', async () => {
    const context = await browser.newContext();
    await context.setOffline(true);
    const requests = [];
    context.on('request', (request) => requests.push(request.url()));
    const page = await context.newPage();
    await page.goto(pageUrl);
    await ready(page);
    await retype(page, '#f1', 'C08000');
    await page.fill('#batch-in', '808000\n8000');
    await page.waitForFunction(() => document.getElementById('batch-out').value !== '');
    await drop(page, 'lorom.sfc', romImage({ size: 0x10000 }));
    await page.waitForSelector('#facts dt');
    await page.click('#about');
    await page.keyboard.press('Escape');
    assert.deepEqual(requests, [pageUrl]);
    await context.close();
});

test('served by a plain static server, the page works the same and asks for nothing more', async () => {
    const served = [];
    const server = createServer((request, response) => {
        served.push(request.url);
        if (request.url !== '/zarvo-address.html') return response.writeHead(404).end();
        response.writeHead(200, { 'Content-Type': 'text/html' }).end(readFileSync(pagePath));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const context = await browser.newContext();
    const page = await context.newPage();
    const url = `http://127.0.0.1:${server.address().port}/zarvo-address.html`;
    await page.goto(url);
    await ready(page);
    await retype(page, '#f1', '808000');
    assert.equal((await shown(page)).right, '$00:0200');
    await drop(page, 'hirom.sfc', romImage({ size: MiB, headerAt: 0xFFC0, mapMode: 0x21 }));
    await page.waitForSelector('#facts dt');
    assert.ok(await page.isChecked('[name=map][value="2"]'));
    await context.close();
    server.close();
    assert.deepEqual(served, ['/zarvo-address.html']);
});

test('a browser that will not compile on the page\'s thread converts all the same; one without WebAssembly says so', async () => {
    const refusing = await browser.newContext();
    // As browsers that limit what compiles synchronously on a page's thread throw.
    await refusing.addInitScript(() => {
        WebAssembly.Module = function Module() { throw new RangeError('WebAssembly.Module(): Buffer size is too large'); };
    });
    let page = await refusing.newPage();
    await page.goto(pageUrl);
    await ready(page);
    await retype(page, '#f1', '808000');
    assert.equal((await shown(page)).right, '$00:0200');
    await refusing.close();

    const without = await browser.newContext();
    await without.addInitScript(() => { delete globalThis.WebAssembly; });
    page = await without.newPage();
    await page.goto(pageUrl);
    await page.waitForFunction(() => document.getElementById('message').textContent !== '');
    assert.match(await page.textContent('#message'), /^This browser cannot run the converter\./);
    await without.close();
});

test('the options and the last input come back after a reload; a storage that fails is harmless', async () => {
    const { context, page } = await openPage();
    await page.locator('[name=map][value="2"]').click();
    await page.locator('#header').click();
    await page.locator('#pcleft').click();
    await retype(page, '#f2', 'c08000 and more text here');
    const before = await shown(page);
    await page.reload();
    await ready(page);
    assert.deepEqual(await shown(page), { ...before, right: 'C08000 AND MORE TE' }, 'the window keeps 18 characters');
    assert.ok(await page.isChecked('[name=map][value="2"]'));
    assert.equal(await page.isChecked('#header'), false);
    assert.ok(await page.isChecked('#pcleft'));
    await context.close();

    // Storage that throws, and a stored value that is no JSON or out of range: the start-up values.
    for (const script of [
        () => { Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); }; },
        () => { localStorage.setItem('zarvo-address', '{"map": 99, "copierHeader": "yes", "text": 5'); },
        () => { localStorage.setItem('zarvo-address', '{"map": 99, "sa1Banks": [1, 2], "bmaps": 64, "text": 5}'); },
    ]) {
        const fresh = await browser.newContext();
        await fresh.addInitScript(script);
        const p = await fresh.newPage();
        const errors = [];
        p.on('pageerror', (error) => errors.push(error.message));
        await p.goto(pageUrl);
        await ready(p);
        await retype(p, '#f1', '808000');
        assert.equal((await shown(p)).right, '$00:0200');
        assert.ok(await p.isChecked('[name=map][value="0"]'));
        assert.equal(await p.inputValue('#bmaps'), '00');
        assert.deepEqual(errors, []);
        await fresh.close();
    }
});

test('the keyboard alone reaches and works every control, with a visible focus; Enter in a field is Auto-Detect', async () => {
    const { context, page } = await openPage();
    const focused = () => page.evaluate(() => {
        const e = document.activeElement;
        const style = getComputedStyle(e);
        return { id: e.id || e.name || e.textContent, outline: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 };
    });
    await page.keyboard.press('Tab');
    assert.deepEqual(await focused(), { id: 'f1', outline: true });
    await page.keyboard.type('c08000');
    // Enter in a field opens the file chooser, as the window's Enter runs Auto-Detect: the page
    // clicks its file input. Counted on the input itself: Chromium's chooser interception, which
    // the file chooser tests use, now and then missed a chooser opened by a key.
    await page.evaluate(() => {
        window.fileInputClicks = 0;
        document.getElementById('file').addEventListener('click', () => window.fileInputClicks++);
    });
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => window.fileInputClicks), 1);
    await page.keyboard.press('Tab');
    assert.deepEqual(await focused(), { id: 'f2', outline: true });
    await page.keyboard.press('Tab');
    assert.deepEqual(await focused(), { id: 'map', outline: true });
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.ok(await page.isChecked('[name=map][value="2"]'));
    assert.equal((await shown(page)).leftPanel, 'SNES HiROM\nC0:8000'.replace('C0', '$C0'));
    const order = [];
    for (let i = 0; i < 6; i++) {
        await page.keyboard.press('Tab');
        const f = await focused();
        assert.ok(f.outline, `focus visible on ${f.id}`);
        order.push(f.id);
    }
    assert.deepEqual(order, ['detect', 'about', 'header', 'format', 'pcleft', 'aliases']);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Space');
    assert.equal(await page.isChecked('#header'), false);
    assert.equal((await shown(page)).right, '$00:8000');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    assert.ok(await page.evaluate(() => document.getElementById('about-box').open));
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.getElementById('about-box').open), false);
    assert.equal((await focused()).id, 'about');
    await context.close();
});

test('one polite live region speaks a result once typing stops; panels and layout stay put', async () => {
    const { context, page } = await openPage();
    assert.deepEqual(await page.locator('[aria-live]').evaluateAll((nodes) => nodes.map((n) => [n.id, n.getAttribute('aria-live')])),
        [['live', 'polite']]);
    await page.waitForTimeout(500);
    await page.evaluate(() => {
        window.spoken = [];
        new MutationObserver(() => window.spoken.push(document.getElementById('live').textContent))
            .observe(document.getElementById('live'), { childList: true, characterData: true, subtree: true });
    });
    const boxes = () => page.evaluate(() => Array.from(document.querySelectorAll('main > *, .cols > *, #converter > *'),
        (e) => { const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].map(Math.round).join(); }));
    const layout = await boxes();
    await retype(page, '#f1', '808000');
    for (const text of ['2100', '437A', '306000', '780000', 'BF7FFF', '400000', 'FFFFFF']) await retype(page, '#f1', text);
    await page.waitForTimeout(600);
    assert.deepEqual(await page.evaluate(() => window.spoken), ['SNES LoROM $FF:FFFF, PC File Address $40:01FF']);
    assert.deepEqual(await boxes(), layout);
    await context.close();
});

test('the batch box gives the command line\'s lines, to copy and to download', async () => {
    const { context, page } = await openPage({ acceptDownloads: true, permissions: ['clipboard-read', 'clipboard-write'] });
    const lines = '808000\r\n$7E:1234\n\nzz\n2100\nC0FFEE';
    await page.focus('#batch-in');
    await page.keyboard.insertText(lines);
    await page.waitForFunction(() => document.getElementById('batch-out').value !== '');
    const cli = runCli(['--header', '--format'], lines).stdout;
    assert.equal(await page.inputValue('#batch-out'), cli);
    assert.equal(await page.textContent('#batch-status'), '6 lines');
    await page.check('[name=batch-side][value="1"]');
    await page.check('#batch-json');
    await page.check('#batch-aliases');
    const json = runCli(['--header', '--format', '--pc', '--json', '--aliases'], lines).stdout;
    await page.waitForFunction((text) => document.getElementById('batch-out').value === text, json);
    await page.click('#batch-copy');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), json);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#batch-save')]);
    assert.equal(download.suggestedFilename(), 'zarvo-address.jsonl');
    assert.equal(readFileSync(await download.path(), 'utf8'), json);
    await context.close();
});

test('no accessibility violation, light and dark, wide and narrow, at 200 % zoom; screenshots kept', async () => {
    for (const colorScheme of ['light', 'dark']) {
        for (const [width, zoom] of [[1280, 1], [320, 1], [640, 2]]) {
            const { context, page } = await openPage({ colorScheme, viewport: { width, height: 900 }, deviceScaleFactor: zoom });
            await retype(page, '#f1', '002100');
            await page.waitForTimeout(500);
            const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
            assert.equal(overflow, 0, `no sideways scrolling at ${width} px`);
            if (zoom === 1) await page.screenshot({ path: join(artifacts, `zarvo-address-${colorScheme}-${width}.png`), fullPage: true });
            await page.evaluate(axeSource);
            for (const state of ['page', 'about box']) {
                if (state === 'about box') await page.click('#about');
                const { violations } = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
                assert.deepEqual(violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`), [],
                    `${colorScheme}, ${width} px, ${state}`);
            }
            await context.close();
        }
    }
});
