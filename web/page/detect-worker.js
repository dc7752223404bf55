// ROM detection off the page's thread. The module's file layer reads the file it was handed a
// slice at a time, synchronously, as only a worker may; a file of gigabytes is never held whole,
// and the page goes on converting while its checksum is summed.
function startWorker() {
    const reader = new FileReaderSync();
    let converter = null;
    let file = null;
    const files = {
        open(name) {
            if (!file || file.name !== name) throw ENOENT;
            return file.size;
        },
        read(offset, n) {
            return new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, offset + n)));
        },
        close() {},
    };
    self.onmessage = async ({ data }) => {
        converter ??= await loadConverter(data.module, files);
        file = data.file;
        const found = converter.detect(file.name);
        file = null;
        self.postMessage(found);
    };
}
