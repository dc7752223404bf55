// Writes zarvo-address.html: the page's markup with its style, its script and the module inlined,
// and the window's own texts taken from the resource script, the About box's source and the
// messages of detection.
// Usage: node build-page.mjs --module zarvo-page-module.wasm --version 1.03 --out zarvo-address.html
//        --esbuild /usr/bin/esbuild
import { readFileSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..');
const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, arg, i, all) => {
    if (arg.startsWith('--')) pairs.push([arg.slice(2), all[i + 1]]);
    return pairs;
}, []));
for (const name of ['module', 'version', 'out', 'esbuild']) {
    if (!args[name]) throw new Error(`build-page: --${name} is missing`);
}

const read = (path) => readFileSync(join(root, path), 'utf8');

// A C string literal, or several in a row, as the text they make.
function cString(literals) {
    let text = '';
    for (const [, body] of literals.matchAll(/"((?:[^"\\]|\\.)*)"/g)) {
        text += body.replace(/\\(r|n|t|"|\\)/g, (_, c) => ({ r: '\r', n: '\n', t: '\t', '"': '"', '\\': '\\' })[c]);
    }
    return text;
}

// The control texts of one dialog template in the resource script, by id name, and its caption.
function dialogTexts(rc, dialog) {
    const block = rc.match(new RegExp(`^${dialog} DIALOGEX[^]*?^BEGIN$([^]*?)^END$`, 'm'));
    const caption = rc.match(new RegExp(`^${dialog} DIALOGEX[^]*?^CAPTION (".*")$`, 'm'));
    if (!block || !caption) throw new Error(`build-page: no template ${dialog} in ui/zarvo.rc`);
    const texts = { CAPTION: cString(caption[1]) };
    for (const [, text, id] of block[1].matchAll(/^\s*CONTROL ("(?:[^"\\]|\\.)*"), (\w+),/gm)) texts[id] = cString(text);
    return texts;
}

// The named texts of a source file: the About box's, the message boxes' of detection.
function sourceTexts(source) {
    const texts = {};
    for (const [, name, literals] of source.matchAll(/constexpr const char\* (k\w+) =\s*((?:\s*"(?:[^"\\]|\\.)*")+);/g)) {
        texts[name] = cString(literals);
    }
    return texts;
}

const rc = read('ui/zarvo.rc');
const texts = {
    ...dialogTexts(rc, 'IDD_EXPANDED'),
    ...Object.fromEntries(Object.entries(dialogTexts(rc, 'IDD_ABOUT')).map(([k, v]) => [`ABOUT_${k}`, v])),
    ...sourceTexts(read('ui/about_box.cpp')),
    ...sourceTexts(read('rom/detect.h')),
};

const escapeHtml = (text) => text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
// A window text in markup: its line breaks as <br>, the trailing one dropped.
const markup = (text) => text.replace(/\r\n$/, '').split('\r\n').map(escapeHtml).join('<br>');

// Script and style minified by esbuild: the page is downloaded whole, and a smaller script is
// parsed sooner.
function minify(source, loader) {
    const run = spawnSync(args.esbuild, ['--minify', `--loader=${loader}`, '--log-level=warning'], { input: source, encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`build-page: esbuild failed: ${run.stderr || run.error}`);
    return run.stdout.trim();
}

const binding = read('web/src/zarvo.js').replace(/^export /gm, '');
const script = minify(`(() => {\n${binding}\n${read('web/page/detect-worker.js')}\n${read('web/page/page.js')}\n})();`, 'js');
// Base64 as it is: compressed, it would have to wait for its inflation before it compiles.
const moduleBase64 = readFileSync(args.module).toString('base64');

let page = read('web/page/page.html')
    .replace('/*STYLE*/', () => minify(read('web/page/page.css'), 'css'))
    .replace('/*SCRIPT*/', () => script)
    .replace('/*MODULE*/', () => moduleBase64)
    .replace(/\{\{(\w+)\}\}/g, (_, name) => {
        if (name === 'VERSION') return escapeHtml(args.version);
        if (!(name in texts)) throw new Error(`build-page: no text ${name} in the window's sources`);
        return markup(texts[name]);
    });
page = page.split('\n').map((line) => line.trim()).filter(Boolean).join('\n') + '\n';
writeFileSync(args.out, page);
