// What the web page's tests share: the module and the native command line they compare, a file
// host over Node's file calls, synthetic ROM images and a seeded random source.
import { closeSync, existsSync, fstatSync, openSync, readFileSync, readSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { EACCES, EISDIR, ENOENT, loadConverter } from '../src/zarvo.js';

export const sourceDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
// The web preset's build and the native one, unless the build says where they are.
export const webBuild = process.env.ZARVO_WEB_BUILD ?? join(sourceDir, 'build', 'web', 'web');
export const modulePath = join(webBuild, 'zarvo-page-module.wasm');
export const pagePath = join(webBuild, 'zarvo-address.html');
export const cliPath = process.env.ZARVO_CLI ?? join(sourceDir, 'build', 'linux', 'cli', 'zarvo-address-cli');

// The module's file layer over Node's own calls, as the page's worker gives it a chosen file.
export const nodeFiles = {
    fd: -1,
    open(name) {
        let fd;
        try {
            fd = openSync(name, 'r');
        } catch (error) {
            throw error.code === 'ENOENT' ? ENOENT : error.code === 'EISDIR' ? EISDIR : EACCES;
        }
        const status = fstatSync(fd);
        if (status.isDirectory()) {
            closeSync(fd);
            throw EISDIR;
        }
        this.fd = fd;
        return status.size;
    },
    read(offset, n) {
        const bytes = Buffer.alloc(n);
        return bytes.subarray(0, readSync(this.fd, bytes, 0, n, offset));
    },
    close() {
        closeSync(this.fd);
        this.fd = -1;
    },
};

export async function pageConverter() {
    return loadConverter(readFileSync(modulePath), nodeFiles);
}

export function requireCli() {
    if (!existsSync(cliPath)) throw new Error(`no native command line at ${cliPath}: build the linux preset first`);
    return cliPath;
}

// The native command line's standard output, status and standard error for those arguments.
export function runCli(args, input) {
    const run = spawnSync(requireCli(), args, { input, maxBuffer: 1 << 28 });
    return { stdout: run.stdout.toString('utf8'), stderr: run.stderr.toString('utf8'), status: run.status };
}

// A small, seeded generator (mulberry32), so that a failure can be run again.
export function random(seed) {
    let a = seed >>> 0;
    const next = () => {
        a = (a + 0x6D2B79F5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    next.int = (n) => Math.floor(next() * n);
    next.pick = (list) => list[next.int(list.length)];
    return next;
}

// A ROM image with an internal header at headerAt (counted from the ROM data, after any copier
// header). checksum: 'valid' (the pair holds the image's sum), 'wrong' (a complementary pair
// that is not the sum) or 'none' (zeros: no header passes there).
export function romImage({
    size, copierHeader = false, headerAt = 0x7FC0, title = 'ZARVO TEST', mapMode = 0x20, cartridgeType = 0,
    romSizeCode = 0x0A, sramSizeCode = 0, country = 1, version = 0, chipSubtype = 0, checksum = 'valid', fill = 0,
}) {
    const skip = copierHeader ? 0x200 : 0;
    const image = new Uint8Array(skip + size).fill(fill, skip);
    const h = skip + headerAt;
    if (h + 0x20 > image.length) return image;
    image.fill(0x20, h, h + 21);
    image.set(Buffer.from(title, typeof title === 'string' ? 'latin1' : undefined).subarray(0, 21), h);
    const fields = { 0x15: mapMode, 0x16: cartridgeType, 0x17: romSizeCode, 0x18: sramSizeCode, 0x19: country, 0x1B: version };
    for (const [at, value] of Object.entries(fields)) image[h + Number(at)] = value;
    image[h - 1] = chipSubtype;
    // A checksum and its complement add up to $1FE whatever they are: the image's sum is the
    // same before and after they are written.
    image.set([0xFF, 0xFF, 0x00, 0x00], h + 0x1C);
    let sum = 0;
    for (let i = skip; i < image.length; i++) sum += image[i];
    const value = checksum === 'valid' ? sum & 0xFFFF : (sum + 1) & 0xFFFF;
    const words = checksum === 'none' ? [0, 0, 0, 0] : [~value & 0xFF, (~value >> 8) & 0xFF, value & 0xFF, value >> 8];
    image.set(words, h + 0x1C);
    return image;
}

// Debian's Chromium, or the one a setting names, driven by playwright-core; never a browser of
// Playwright's own. As root Chromium's sandbox cannot start, and only then is it turned off.
export async function launchChromium() {
    const { chromium } = await import('playwright-core');
    const executablePath = process.env.ZARVO_CHROMIUM ?? onPath('chromium') ?? onPath('chromium-browser');
    if (!executablePath) throw new Error('no chromium on PATH: run scripts/install-deps, or set ZARVO_CHROMIUM');
    const args = process.getuid?.() === 0 ? ['--no-sandbox'] : [];
    return chromium.launch({ executablePath, args });
}

function onPath(name) {
    for (const folder of (process.env.PATH ?? '').split(':')) {
        if (folder && existsSync(join(folder, name))) return join(folder, name);
    }
    return null;
}
