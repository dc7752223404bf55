// ROM detection off the page's thread. The module's file layer reads the file it was handed a
// slice at a time, synchronously, as only a worker may; a file is never held whole, and the page
// goes on converting while its checksum is summed (one above 64 MiB is not summed at all).
function startWorker() {
    // The checksum reads the whole image in order, a block at a time: a few large slices cost far
    // less than many small ones.
    const READ_AHEAD = 4 << 20;
    const reader = new FileReaderSync();
    let converter = null;
    let file = null;
    let cache = new Uint8Array(0);
    let cacheAt = 0;
    const files = {
        open(name) {
            if (!file || file.name !== name) throw ENOENT;
            cache = new Uint8Array(0);
            return file.size;
        },
        read(offset, n) {
            if (offset < cacheAt || offset + n > cacheAt + cache.length) {
                cacheAt = offset;
                cache = new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, offset + Math.max(n, READ_AHEAD))));
            }
            return cache.subarray(offset - cacheAt, offset - cacheAt + n);
        },
        close() {
            cache = new Uint8Array(0);
        },
    };
    self.onmessage = async ({ data }) => {
        try {
            converter ??= await loadConverter(data.module, files);
            file = data.file;
            self.postMessage(converter.detect(file.name));
        } catch (error) {
            self.postMessage({ failure: String(error.message || error) });
        }
        file = null;
    };
}
