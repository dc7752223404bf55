// The page's conversion entry points against the native command line: the same texts, as typed
// into a fresh window, in all nine maps with and without the copier header and Format Results,
// from both sides, aliases included; and the batch box's lines byte for byte.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { MAP_NAMES, PC_TO_SNES, SNES_TO_PC } from '../src/zarvo.js';
import { pageConverter, random, runCli } from './helpers.mjs';

const TEXTS_PER_RUN = 1400;  // 72 runs: 100,800 texts
const SA1_REGISTERS = [
    { sa1Banks: [0x00, 0x01, 0x02, 0x03], bmaps: 0x00 },
    { sa1Banks: [0x85, 0x02, 0x87, 0x80], bmaps: 0x1F },
    { sa1Banks: [0x07, 0x86, 0x81, 0x04], bmaps: 0x0A },
];

const hex = (value, digits) => value.toString(16).toUpperCase().padStart(digits, '0');

// Texts as people type and paste them: plain digits, the panels' form, prefixes, blanks, letters
// that are no digits, lower case, more than six digits, digits beyond the 18th character, and
// characters beyond ASCII (two, three and four bytes of UTF-8, digits of other scripts, a
// combining mark, a lone surrogate (sent as the replacement character), NUL) that count as one each.
const NOISE = Array.from(' $:xXgG-_.,;/#()zZ\'"\\\téßÄ€ゲーム０１ＡＦ٣😀\u0301\uD800\u0000\u00A0\u2028');

function sampleTexts(next, count) {
    const texts = [];
    const noise = NOISE;
    for (let i = 0; i < count; i++) {
        const value = next() < 0.15 ? next.pick([0, 0x7E0000, 0x808000, 0xFFFFFF, 0x2100, 0x400000, 0x20C13, 0xC13]) + next.int(3)
            : next.int(0x1000000);
        const bank = hex(value >> 16, 2);
        const offset = hex(value & 0xFFFF, 4);
        let text;
        switch (next.int(11)) {
        case 0: text = `$${bank}:${offset}`; break;
        case 1: text = `${bank}:${offset}`.toLowerCase(); break;
        case 2: text = `0x${hex(value, next.int(7))}`; break;
        case 3: text = `${bank} ${offset}`; break;
        case 4: text = hex(value, 6) + hex(next.int(0x10000), 4); break;
        case 5: text = `${' '.repeat(next.int(20))}${hex(value, 6)}`; break;
        case 6: text = Array.from({ length: next.int(12) }, () => next.pick(noise)).join(''); break;
        case 7: text = hex(value, 1 + next.int(6)); break;
        case 8: text = `${Array.from({ length: 10 + next.int(12) }, () => next.pick(noise)).join('')}${hex(value, 6)}`; break;
        default: {
            const characters = [];
            for (const c of hex(value, 6)) {
                if (next() < 0.3) characters.push(next.pick(noise));
                characters.push(next() < 0.5 ? c.toLowerCase() : c);
            }
            text = characters.join('');
        }
        }
        texts.push(text);
    }
    return texts;
}

function cliArguments(map, copierHeader, formatResults, direction, registers) {
    const args = ['--map', map, '--aliases'];
    if (copierHeader) args.push('--header');
    if (formatResults) args.push('--format');
    if (direction === PC_TO_SNES) args.push('--pc');
    if (map === 'sa1') args.push('--sa1-banks', registers.sa1Banks.map((b) => hex(b, 2)).join(','), '--bmaps', hex(registers.bmaps, 2));
    return args;
}

test('every text converts as the command line converts it, in all nine maps and both directions', async () => {
    const converter = await pageConverter();
    const next = random(17);
    let compared = 0;
    for (const map of MAP_NAMES) {
        for (const copierHeader of [false, true]) {
            for (const formatResults of [false, true]) {
                for (const direction of [SNES_TO_PC, PC_TO_SNES]) {
                    const registers = next.pick(SA1_REGISTERS);
                    const texts = sampleTexts(next, TEXTS_PER_RUN);
                    assert.ok(converter.setOptions({ map, copierHeader, formatResults, ...registers }));
                    const args = cliArguments(map, copierHeader, formatResults, direction, registers);
                    const cli = runCli(args, `${texts.join('\n')}\n`);
                    assert.equal(cli.status, 0, cli.stderr);
                    const expected = cli.stdout.split('\n');
                    texts.forEach((text, i) => {
                        const r = converter.convertText(direction, text);
                        const line = [r.field, r.snesPanel.replace('\r\n', ' '), r.pcPanel.replace('\r\n', ' '),
                            converter.aliases(direction, r.value).join(' ')].join('\t');
                        if (line !== expected[i]) {
                            assert.fail(`${JSON.stringify(text)} with ${args.join(' ')}:\n  page ${line}\n  cli  ${expected[i]}`);
                        }
                        compared++;
                    });
                }
            }
        }
    }
    assert.ok(compared >= 100000, `${compared} texts`);
});

test('the batch box gives the command line\'s own lines, plain and JSON, with and without aliases', async () => {
    const converter = await pageConverter();
    const next = random(5);
    // Lines as a paste brings them: CRLF and LF ends, blank lines, a last line without its end,
    // a line far longer than a field, quotes and text beyond ASCII in the JSON input key.
    const lines = [...sampleTexts(next, 3000), '', 'ゲーム $80:8000', `${'9'.repeat(5000)}`, 'tab\there "quoted" \\'];
    const text = lines.map((line, i) => line + (i % 3 ? '\r\n' : '\n')).join('') + 'C0FFEE';
    for (const [map, direction, json, aliases] of [['lorom', SNES_TO_PC, false, false], ['hirom', PC_TO_SNES, true, false],
        ['sa1', SNES_TO_PC, true, true], ['superfx', PC_TO_SNES, false, true], ['vram', SNES_TO_PC, true, true]]) {
        converter.setOptions({ map, copierHeader: true, formatResults: json, ...SA1_REGISTERS[1] });
        const args = cliArguments(map, true, json, direction, SA1_REGISTERS[1]).filter((a) => a !== '--aliases');
        if (json) args.push('--json');
        if (aliases) args.push('--aliases');
        const cli = runCli(args, text);
        assert.equal(cli.status, 0, cli.stderr);
        assert.equal(converter.convertLines(direction, text, { json, aliases }), cli.stdout, args.join(' '));
    }
});

test('a text counts its first 18 characters, not its UTF-16 units or UTF-8 bytes', async () => {
    const converter = await pageConverter();
    converter.setOptions({ map: 'lorom' });
    const cases = [
        // Nine two-byte characters and two digits: 11 characters, so both digits count.
        ['ééééééééé12', 0x000012],
        // Astral characters are two UTF-16 units but one character each.
        ['😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀808000', 0x80],
        ['😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀808000', 0],
        ['ゲーム$80:8000', 0x808000],
        ['12345678', 0x123456],
    ];
    for (const [text, value] of cases) assert.equal(converter.convertText(SNES_TO_PC, text).value, value, text);
});

test('options out of range are refused and leave the ones in force', async () => {
    const converter = await pageConverter();
    assert.ok(converter.setOptions({ map: 'hirom' }));
    assert.equal(converter.setOptions({ map: 9 }), false);
    assert.equal(converter.setOptions({ map: 'sa1', bmaps: 0x20 }), false);
    assert.equal(converter.setOptions({ map: -1 }), false);
    assert.equal(converter.convertText(SNES_TO_PC, 'C00000').snesPanel, 'SNES HiROM\r\n$C0:0000');
});
