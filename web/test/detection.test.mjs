// The page's detection against the native command line's --detect and --detect --json, on
// synthetic images: every map the window's rule gives, the copier header, SA-1 and Super FX
// boards, a title in katakana, files too small and empty, and files that cannot be read.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { EIO, PC_TO_SNES, SNES_TO_PC, STATUS } from '../src/zarvo.js';
import { pageConverter, romImage, runCli } from './helpers.mjs';

const MiB = 1 << 20;
let dir;
before(() => { dir = mkdtempSync(join(tmpdir(), 'zarvo-web-detect-')); });
after(() => rmSync(dir, { recursive: true, force: true }));

const images = {
    'lorom.sfc': { size: MiB, mapMode: 0x20, sramSizeCode: 3, cartridgeType: 2 },
    'lorom-header.smc': { size: MiB, copierHeader: true, mapMode: 0x20, country: 0 },
    'lorom80.sfc': { size: 2 * MiB, mapMode: 0x30, version: 3 },
    'hirom.sfc': { size: 2 * MiB, headerAt: 0xFFC0, mapMode: 0x21, country: 2 },
    'hirom-header.smc': { size: 4 * MiB, copierHeader: true, headerAt: 0xFFC0, mapMode: 0x31 },
    'exlorom.sfc': { size: 6 * MiB, mapMode: 0x32 },
    'exhirom.sfc': { size: 6 * MiB, headerAt: 0xFFC0, mapMode: 0x25, romSizeCode: 0x0D },
    'exhirom-by-size.sfc': { size: 5 * MiB, headerAt: 0xFFC0, mapMode: 0x31 },
    'three-mib.sfc': { size: 3 * MiB, mapMode: 0x20, fill: 0x5A },
    'wrong-checksum.sfc': { size: MiB, mapMode: 0x20, checksum: 'wrong' },
    'sa1.sfc': { size: 4 * MiB, mapMode: 0x23, cartridgeType: 0x35, sramSizeCode: 5 },
    'superfx.sfc': { size: 2 * MiB, mapMode: 0x20, cartridgeType: 0x15, sramSizeCode: 5 },
    'custom-chip.sfc': { size: MiB, mapMode: 0x20, cartridgeType: 0xF5, chipSubtype: 0x10 },
    'katakana.sfc': { size: MiB, mapMode: 0x20, title: [0xBB, 0xDE, 0xD9, 0xCA, 0xDE, 0x20, 0x41, 0x7F, 0x90] },
    'both-places.sfc': { size: MiB, mapMode: 0x20, romSizeCode: 0x20 },
    'no-header.sfc': { size: MiB, checksum: 'none' },
    'lorom-only.sfc': { size: 0x8000, mapMode: 0x20 },
    'too-small.sfc': { size: 0x7FE0, mapMode: 0x20 },
    'empty.sfc': { size: 0 },
    'ゲーム ä.smc': { size: MiB, copierHeader: true, mapMode: 0x30 },
};

function writeImages() {
    const paths = {};
    for (const [name, layout] of Object.entries(images)) {
        const image = romImage(layout);
        if (name === 'both-places.sfc') image.set(romImage({ size: MiB, headerAt: 0xFFC0, mapMode: 0x21 }).subarray(0xFFC0, 0x10000), 0xFFC0);
        paths[name] = join(dir, name);
        writeFileSync(paths[name], image);
    }
    return paths;
}

test('detection gives what --detect --json and --detect give, image by image', async () => {
    const converter = await pageConverter();
    for (const [name, path] of Object.entries(writeImages())) {
        const found = converter.detect(path);
        const json = runCli(['--detect', path, '--json']);
        const plain = runCli(['--detect', path]);
        assert.equal(found.json, json.stdout, name);
        assert.equal(found.plain, plain.stdout, name);
        assert.equal(found.status === STATUS.ok ? 0 : 1, json.status, name);
        if (found.status === STATUS.unknownMap) {
            assert.equal(found.report.map, null);
            assert.equal(found.message, 'Cannot determine ROM memory map type.');
            assert.match(plain.stderr, /Cannot determine ROM memory map type\./);
        }
    }
});

test('the window\'s rule and the header facts, as the page applies them', async () => {
    const converter = await pageConverter();
    const paths = writeImages();
    const expect = {
        'lorom-header.smc': { map: 'lorom', copierHeader: true, suggestedMap: 'lorom' },
        'exlorom.sfc': { map: 'exlorom', copierHeader: false },
        'sa1.sfc': { map: 'hirom', suggestedMap: 'sa1', chip: 'ROM+SA-1+RAM+battery' },
        'superfx.sfc': { map: 'lorom', suggestedMap: 'superfx' },
        'katakana.sfc': { title: 'ｻﾞﾙﾊﾞ A??', checksumValid: true },
        'wrong-checksum.sfc': { checksumValid: false },
        'three-mib.sfc': { checksumValid: true, fileSize: 3 * MiB },
        'too-small.sfc': { map: null, fileSize: 0x7FE0 },
        'empty.sfc': { map: null, copierHeader: false, fileSize: 0 },
    };
    for (const [name, facts] of Object.entries(expect)) {
        const { report } = converter.detect(paths[name]);
        for (const [key, value] of Object.entries(facts)) assert.equal(report[key], value, `${name}: ${key}`);
    }
});

test('a file that cannot be opened gives the window\'s message and no report', async () => {
    const converter = await pageConverter();
    const folder = join(dir, 'a folder.smc');
    mkdirSync(folder, { recursive: true });
    for (const path of [join(dir, 'missing.smc'), folder]) {
        const found = converter.detect(path);
        assert.equal(found.report, null, path);
        assert.equal(found.plain, '');
        assert.equal(found.status, STATUS.cannotOpen);
        // The command line's own words: "zarvo-address-cli: PATH: Could not access ROM! (why)".
        const cli = runCli(['--detect', path, '--json']);
        assert.equal(cli.status, 1);
        assert.equal(cli.stderr, `zarvo-address-cli: ${path}: ${found.message}\n`);
    }
});

test('a file that fails while it is read is not reported on', async () => {
    const converter = await pageConverter();
    const path = join(dir, 'lorom.sfc');
    writeFileSync(path, romImage({ size: MiB }));
    const { nodeFiles } = await import('./helpers.mjs');
    const read = nodeFiles.read;
    nodeFiles.read = function (offset, n) {
        if (offset + n > 0x40000) throw EIO;  // a read that reaches past 256 KiB: one of the checksum's
        return read.call(this, offset, n);
    };
    try {
        const found = converter.detect(path);
        assert.equal(found.report, null);
        assert.equal(found.status, STATUS.read);
        assert.equal(found.message, 'Could not access ROM! (Input/output error)');
    } finally {
        nodeFiles.read = read;
    }
});

test('the module\'s memory does not grow over many detections, batches and failures', async () => {
    const converter = await pageConverter();
    const paths = writeImages();
    const lines = '808000\n$7E:1234\nゲーム\n'.repeat(2000);
    const round = () => {
        for (const path of [paths['lorom-header.smc'], paths['too-small.sfc'], join(dir, 'missing.smc')]) converter.detect(path);
        converter.convertLines(PC_TO_SNES, lines, { json: true, aliases: true });
        converter.setOptions({ map: 'sa1', bmaps: 0x40 });
        converter.convertText(SNES_TO_PC, '808000');
    };
    round();
    const size = converter.x.memory.buffer.byteLength;
    for (let i = 0; i < 300; i++) round();
    assert.equal(converter.x.memory.buffer.byteLength, size);
});
