// The converter's WebAssembly module for the page, its worker and Node: options in, results out.
// Every text crosses as UTF-8 through the module's exchange buffer.

// The nine maps in the module's order: the window's seven modes with their stored numbers first.
export const MAP_NAMES = ['lorom', 'lorom80', 'hirom', 'exlorom', 'exhirom', 'ram', 'vram', 'sa1', 'superfx'];
export const SNES_TO_PC = 0;
export const PC_TO_SNES = 1;

// The library's outcomes (zarvo_status), and the errno values the module's file layer passes on,
// as WASI numbers them.
export const STATUS = { ok: 0, argument: 1, cannotOpen: 4, notAFile: 5, read: 6, unknownMap: 7 };
export const EACCES = 2;
export const EIO = 29;
export const EISDIR = 31;
export const ENOENT = 44;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// The module's file layer asks the host for the file by name; a host that has no files answers
// that there is none. files: { open(name) -> size | errno thrown as a number, read(offset, n) ->
// bytes, close() }: one file open at a time.
const noFiles = { open() { throw ENOENT; }, read() { return new Uint8Array(0); }, close() {} };

// The converter over the module, compiled and instantiated while the caller waits: a page whose
// first conversion waits for nothing. A browser may refuse to compile on a page's own thread
// (it throws): loadConverter does the same without blocking.
export function startConverter(moduleBytes, files = noFiles) {
    const host = hostOf(files);
    return host.connect(new WebAssembly.Instance(new WebAssembly.Module(moduleBytes), host.imports));
}

export async function loadConverter(moduleBytes, files = noFiles) {
    const host = hostOf(files);
    return host.connect((await WebAssembly.instantiate(moduleBytes, host.imports)).instance);
}

// What the module imports from its host: the batch's input and output, and the file layer.
function hostOf(files) {
    const batch = { input: new Uint8Array(0), at: 0, chunks: [] };
    let exports;
    const memory = () => new Uint8Array(exports.memory.buffer);
    const page = {
        batch_read(pointer, n) {
            const part = batch.input.subarray(batch.at, batch.at + n);
            memory().set(part, pointer);
            batch.at += part.length;
            return part.length;
        },
        batch_write(pointer, n) {
            batch.chunks.push(memory().slice(pointer, pointer + n));
            return n;
        },
        file_open(name, length, handlePointer, sizePointer) {
            try {
                const size = files.open(decoder.decode(memory().subarray(name, name + length)));
                const view = new DataView(exports.memory.buffer);
                view.setInt32(handlePointer, 0, true);
                view.setFloat64(sizePointer, size, true);
                return 0;
            } catch (error) {
                return typeof error === 'number' ? error : EIO;
            }
        },
        file_read(handle, offset, pointer, n) {
            try {
                const bytes = files.read(offset, n);
                memory().set(bytes, pointer);
                return bytes.length;
            } catch (error) {
                return -(typeof error === 'number' ? error : EIO);
            }
        },
        file_close() { files.close(); },
    };
    return {
        imports: { page },
        connect(instance) {
            exports = instance.exports;
            exports._initialize?.();
            return new Converter(exports, memory, batch);
        },
    };
}

class Converter {
    constructor(exports, memory, batch) {
        this.x = exports;
        this.memory = memory;
        this.batch = batch;
        this.exchange = exports.exchange_buffer();
        this.exchangeSize = exports.exchange_size();
    }

    // { map: 0-8 or a name, copierHeader, formatResults, pcOnLeft, sa1Banks: [CXB, DXB, EXB, FXB], bmaps }.
    // False for options out of range, which leave the ones in force.
    setOptions({ map = 0, copierHeader = false, formatResults = false, pcOnLeft = false, sa1Banks = [0, 1, 2, 3], bmaps = 0 }) {
        const index = typeof map === 'string' ? MAP_NAMES.indexOf(map) : map;
        const banks = (sa1Banks[0] | sa1Banks[1] << 8 | sa1Banks[2] << 16 | sa1Banks[3] << 24) >>> 0;
        return !!this.x.set_options(index, copierHeader, formatResults, pcOnLeft, banks, bmaps);
    }

    // Writes text into the exchange buffer, as much as fits in whole characters; gives the bytes used.
    put(text) {
        return encoder.encodeInto(text, this.memory().subarray(this.exchange, this.exchange + this.exchangeSize)).written;
    }

    string(pointer, length) {
        const bytes = this.memory();
        if (length === undefined) length = bytes.indexOf(0, pointer) - pointer;
        return decoder.decode(bytes.subarray(pointer, pointer + length));
    }

    // What the window shows when the text is typed into a fresh window's field of that side:
    // { value (parsed from the text), snesValue, pcValue, field, snesPanel, pcPanel, arrow }.
    convertText(direction, text) {
        this.x.convert_text(direction, this.put(text));
        return this.result();
    }

    // The library's zarvo_result, where page_exports.cpp asserts its fields are.
    result() {
        const r = this.x.result_buffer();
        const words = new DataView(this.x.memory.buffer, r, 20);
        return {
            value: words.getUint32(8, true),
            snesValue: words.getUint32(12, true),
            pcValue: words.getUint32(16, true),
            field: this.string(r + 40),
            snesPanel: this.string(r + 120),
            pcPanel: this.string(r + 168),
            arrow: this.string(r + 216),
        };
    }

    // Every SNES address that reaches what the value converts to, ascending, as "$BB:AAAA" texts.
    aliases(direction, value) {
        const text = this.string(this.exchange, this.x.alias_text(direction, value));
        return text ? text.split(' ') : [];
    }

    // The lines of text converted as the command line converts standard input, with the
    // options in force: { json, aliases }. Gives the output as text.
    convertLines(direction, text, { json = false, aliases = false } = {}) {
        const batch = this.batch;
        batch.input = typeof text === 'string' ? encoder.encode(text) : text;
        batch.at = 0;
        batch.chunks = [];
        this.x.convert_batch(direction, json, aliases);
        const parts = batch.chunks;
        batch.input = new Uint8Array(0);
        batch.chunks = [];
        let length = 0;
        for (const part of parts) length += part.length;
        const all = new Uint8Array(length);
        length = 0;
        for (const part of parts) {
            all.set(part, length);
            length += part.length;
        }
        return decoder.decode(all);
    }

    // What detection finds in the file the host knows by that name: { status (a STATUS), json
    // (the report --detect --json gives), report (it parsed, or null when the file could not be
    // read), plain (the report --detect gives, empty when the map is unknown), message (why
    // detection failed, as the command line says it; empty on success) }.
    detect(name) {
        const status = this.x.detect(this.put(name));
        const json = this.string(this.x.report(), this.x.report_length());
        return {
            status,
            json,
            report: json ? JSON.parse(json) : null,
            plain: this.string(this.x.plain_report(), this.x.plain_report_length()),
            message: status ? this.string(this.x.error_buffer() + 12) : '',
        };
    }
}

