// The page: the window's two fields with their panels and arrow, its modes and options, the
// SA-1's registers, the aliases of the value, a ROM image's detection and the batch box, all
// over the module; the options and the last input are kept in the browser's storage.
function startPage() {
    const $ = (id) => document.getElementById(id);
    const moduleBytes = fromBase64($('module').textContent.trim());
    const source = document.currentScript.textContent;
    const NONE = 0xFFFFFFFF;
    const KEY = 'zarvo-address';
    const SIDE_NAMES = ['SNES address', 'PC file offset'];
    const BOARD_NAMES = { sa1: 'SA-1', superfx: 'Super FX' };
    const fields = [$('f1'), $('f2')];
    const panels = [$('p1'), $('p2')];
    const labels = [$('l1'), $('l2')];
    const banks = ['cxb', 'dxb', 'exb', 'fxb'].map($);
    // The window reads at most 18 characters of a field.
    const firstCharacters = (text) => Array.from(text).slice(0, 18).join('');
    const hex2 = (n) => n.toString(16).toUpperCase().padStart(2, '0');
    const settings = loadSettings();
    // The value each side holds, as the window keeps them: a text that parses to the value its
    // side already holds converts nothing. NONE makes the next conversion from that side run.
    const values = [NONE, NONE];
    let converter = null;
    let worker = null;
    let workerUrl = null;
    let announceTimer = 0;
    let batchTimer = 0;

    // Side 0 is the SNES side, side 1 the PC side; "PC on Left Side" puts side 1 in the left field.
    const place = (side) => ((side === 1) === settings.pcOnLeft ? 0 : 1);
    const field = (side) => fields[place(side)];
    const panel = (side) => panels[place(side)];

    function loadSettings() {
        const s = { map: 0, copierHeader: true, formatResults: true, pcOnLeft: false, sa1Banks: [0, 1, 2, 3], bmaps: 0, lastEditedPc: true, text: '' };
        try {
            const stored = JSON.parse(localStorage.getItem(KEY));
            const isByte = (n) => Number.isInteger(n) && n >= 0 && n <= 0xFF;
            if (stored && typeof stored === 'object') {
                if (Number.isInteger(stored.map) && stored.map >= 0 && stored.map <= 8) s.map = stored.map;
                for (const flag of ['copierHeader', 'formatResults', 'pcOnLeft', 'lastEditedPc']) {
                    if (typeof stored[flag] === 'boolean') s[flag] = stored[flag];
                }
                if (Array.isArray(stored.sa1Banks) && stored.sa1Banks.length === 4 && stored.sa1Banks.every(isByte)) s.sa1Banks = stored.sa1Banks;
                if (isByte(stored.bmaps) && stored.bmaps <= 0x1F) s.bmaps = stored.bmaps;
                if (typeof stored.text === 'string') s.text = firstCharacters(stored.text);
            }
        } catch {
            // No storage, or a value that is no JSON: the start-up values.
        }
        return s;
    }

    // The text kept is that of the side converted from last, as the window captures it.
    function saveSettings() {
        settings.text = firstCharacters(field(settings.lastEditedPc ? 1 : 0).value);
        try {
            localStorage.setItem(KEY, JSON.stringify(settings));
        } catch {
            // Storage full or refused: the page works on without it.
        }
    }

    // Upper case as the window's fields have it, one character for one, so that nothing moves.
    function upperCase(input) {
        let text = '';
        for (const c of input.value) {
            const upper = c.toUpperCase();
            text += upper.length === c.length ? upper : c;
        }
        if (text !== input.value) {
            const { selectionStart, selectionEnd } = input;
            input.value = text;
            input.setSelectionRange(selectionStart, selectionEnd);
        }
    }

    // The first conversion stores nothing: it shows what is stored.
    function convertFrom(side, store = true) {
        const text = field(side).value;
        const r = converter.convertText(side, text);
        if (r.value === values[side]) return;
        values[0] = r.snesValue;
        values[1] = side ? r.value : r.pcValue;
        settings.lastEditedPc = side === 1;
        field(1 - side).value = r.field;
        panel(0).textContent = r.snesPanel.replace('\r\n', '\n');
        panel(1).textContent = r.pcPanel.replace('\r\n', '\n');
        $('arrow').textContent = r.arrow;
        const aliases = converter.aliases(side, r.value);
        $('aliases').textContent = aliases.length ? aliases.join(' ') : 'none';
        // Spoken once the typing stops, and once: the panels themselves are not live.
        clearTimeout(announceTimer);
        announceTimer = setTimeout(() => {
            $('live').textContent = `${r.snesPanel.replace('\r\n', ' ')}, ${r.pcPanel.replace('\r\n', ' ')}`;
        }, 400);
        if (store) saveSettings();
        performance.mark('zarvo-conversion');
    }

    // The last conversion again, from the side edited last, under the options now in force.
    function reconvert() {
        if (!converter) return;
        const side = settings.lastEditedPc ? 1 : 0;
        values[side] = NONE;
        convertFrom(side);
        scheduleBatch(0);
    }

    function applyOptions() {
        converter?.setOptions(settings);
    }

    function syncControls() {
        for (const radio of document.querySelectorAll('[name=map]')) radio.checked = +radio.value === settings.map;
        $('header').checked = settings.copierHeader;
        $('format').checked = settings.formatResults;
        $('pcleft').checked = settings.pcOnLeft;
        $('sa1').disabled = settings.map !== 7;
        for (const side of [0, 1]) labels[place(side)].textContent = SIDE_NAMES[side];
    }

    function swapSides() {
        const side = settings.lastEditedPc ? 1 : 0;
        const text = firstCharacters(field(side).value);
        values[0] = values[1] = NONE;
        settings.pcOnLeft = !settings.pcOnLeft;
        applyOptions();
        syncControls();
        field(side).value = text;
        if (converter) convertFrom(side);
    }

    function registerInput(input, store, max) {
        upperCase(input);
        const value = /^[0-9A-F]{1,2}$/.test(input.value) ? parseInt(input.value, 16) : NaN;
        const valid = value <= max;
        input.setAttribute('aria-invalid', String(!valid));
        if (!valid) return;
        store(value);
        applyOptions();
        if (settings.map === 7) reconvert();
        saveSettings();
    }

    function showMessage(title, text) {
        const message = $('message');
        message.textContent = '';
        if (!title && !text) return;
        const strong = document.createElement('strong');
        strong.textContent = title;
        message.append(strong, text);
    }

    function showFacts(plain) {
        const facts = $('facts');
        facts.textContent = '';
        for (const line of plain.split('\n')) {
            const colon = line.indexOf(':');
            if (colon < 0) continue;
            const dt = document.createElement('dt');
            const dd = document.createElement('dd');
            dt.textContent = line.slice(0, colon);
            dd.textContent = line.slice(colon + 1).trim();
            facts.append(dt, dd);
        }
    }

    // The worker runs this same script. A data: URL is no request at all; where a browser
    // refuses a worker from one, a blob: URL of the script takes its place.
    function startDetection(file, fromBlob) {
        worker?.terminate();
        if (fromBlob) workerUrl ??= URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
        worker = new Worker(fromBlob ? workerUrl : `data:text/javascript,${encodeURIComponent(source)}`);
        worker.onmessage = ({ data }) => {
            worker.busy = false;
            detected(data);
        };
        worker.onerror = (event) => {
            event.preventDefault();
            if (!fromBlob && !worker.answered) return startDetection(file, true);
            worker.busy = false;
            $('drop').textContent = '';
            showMessage('', String(event.message || 'The ROM image could not be read.'));
        };
        worker.busy = true;
        worker.postMessage({ module: moduleBytes, file });
    }

    // Auto-Detect: the window's rule sets the mode and the copier header; the header facts are
    // shown. A file given while another is read replaces it.
    function detectFile(file) {
        if (!file || !moduleBytes) return;
        showMessage('', '');
        $('drop').textContent = `Reading ${file.name}…`;
        if (worker && !worker.busy) {
            worker.busy = true;
            worker.postMessage({ module: moduleBytes, file });
        } else {
            startDetection(file, !!workerUrl);
        }
    }

    function detected(found) {
        worker.answered = true;
        $('drop').textContent = '';
        if (found.failure) return showMessage('', found.failure);
        // The window's message box: its title, and the library's words for what went wrong.
        const titles = $('message').dataset;
        showMessage(found.status === STATUS.unknownMap ? titles.unknownMap : found.status ? titles.openFailed : '', found.message);
        showFacts(found.plain);
        const suggest = $('use-suggested');
        suggest.hidden = true;
        if (found.report) {
            settings.copierHeader = found.report.copierHeader;
            if (found.report.map) settings.map = MAP_NAMES.indexOf(found.report.map);
            const board = BOARD_NAMES[found.report.suggestedMap];
            if (board) {
                suggest.textContent = `Convert with the ${board} map`;
                suggest.dataset.map = MAP_NAMES.indexOf(found.report.suggestedMap);
                suggest.hidden = false;
            }
        }
        if (!found.status) $('live').textContent = `${found.report.file}: ${found.plain.split('\n')[0]}`;
        applyOptions();
        syncControls();
        reconvert();
        saveSettings();
    }

    function scheduleBatch(delay) {
        clearTimeout(batchTimer);
        batchTimer = setTimeout(runBatch, delay);
    }

    function runBatch() {
        const text = $('batch-in').value;
        let output = '';
        if (converter && text) {
            const side = +document.querySelector('[name=batch-side]:checked').value;
            output = converter.convertLines(side, text, { json: $('batch-json').checked, aliases: $('batch-aliases').checked });
        }
        $('batch-out').value = output;
        const lines = output.split('\n').length - 1;
        $('batch-status').textContent = text ? `${lines} ${lines === 1 ? 'line' : 'lines'}` : '';
    }

    async function copyBatch() {
        const output = $('batch-out');
        try {
            await navigator.clipboard.writeText(output.value);
        } catch {
            output.select();
            document.execCommand('copy');
        }
        $('batch-status').textContent = 'Copied';
    }

    function saveBatch() {
        const json = $('batch-json').checked;
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([$('batch-out').value], { type: json ? 'application/x-ndjson' : 'text/plain' }));
        link.download = json ? 'zarvo-address.jsonl' : 'zarvo-address.txt';
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 0);
    }

    for (const side of [0, 1]) {
        fields[side].addEventListener('input', (event) => {
            if (!event.isComposing) upperCase(fields[side]);
            // The field's side is looked up at each change: the two fields swap sides.
            if (converter) convertFrom(place(1) === side ? 1 : 0);
            saveSettings();
        });
        // Enter in a field is the window's Auto-Detect, as its dialog's default button.
        fields[side].addEventListener('keydown', (event) => {
            if (event.key === 'Enter' && !event.isComposing) $('file').click();
        });
    }
    for (const radio of document.querySelectorAll('[name=map]')) {
        // A click on the mode already chosen converts again, as the window's command does.
        radio.addEventListener('click', () => {
            settings.map = +radio.value;
            applyOptions();
            syncControls();
            reconvert();
            saveSettings();
        });
    }
    for (const [id, flag] of [['header', 'copierHeader'], ['format', 'formatResults']]) {
        $(id).addEventListener('change', () => {
            settings[flag] = $(id).checked;
            applyOptions();
            syncControls();
            reconvert();
            saveSettings();
        });
    }
    $('pcleft').addEventListener('change', () => {
        swapSides();
        saveSettings();
    });
    banks.forEach((input, i) => {
        input.value = hex2(settings.sa1Banks[i]);
        input.addEventListener('input', () => registerInput(input, (v) => { settings.sa1Banks[i] = v; }, 0xFF));
    });
    $('bmaps').value = hex2(settings.bmaps);
    $('bmaps').addEventListener('input', () => registerInput($('bmaps'), (v) => { settings.bmaps = v; }, 0x1F));
    $('detect').addEventListener('click', () => $('file').click());
    $('file').addEventListener('change', () => {
        detectFile($('file').files[0]);
        $('file').value = '';
    });
    $('use-suggested').addEventListener('click', () => {
        settings.map = +$('use-suggested').dataset.map;
        $('use-suggested').hidden = true;
        applyOptions();
        syncControls();
        reconvert();
        saveSettings();
    });
    $('about').addEventListener('click', () => $('about-box').showModal());
    document.addEventListener('dragover', (event) => {
        event.preventDefault();
        document.body.classList.add('dragging');
    });
    document.addEventListener('dragleave', (event) => {
        if (!event.relatedTarget) document.body.classList.remove('dragging');
    });
    document.addEventListener('drop', (event) => {
        event.preventDefault();
        document.body.classList.remove('dragging');
        detectFile(event.dataTransfer.files[0]);
    });
    $('batch-in').addEventListener('input', () => scheduleBatch(150));
    for (const id of ['batch-json', 'batch-aliases']) $(id).addEventListener('change', () => scheduleBatch(0));
    for (const radio of document.querySelectorAll('[name=batch-side]')) radio.addEventListener('change', () => scheduleBatch(0));
    $('batch-copy').addEventListener('click', copyBatch);
    $('batch-save').addEventListener('click', saveBatch);

    // The first run starts from the PC side, at the first ROM byte.
    if (!settings.text) {
        settings.lastEditedPc = true;
        settings.text = settings.copierHeader ? '200' : '0';
    }
    syncControls();
    const first = settings.lastEditedPc ? 1 : 0;
    field(first).value = settings.text;
    upperCase(field(first));

    // The first conversion is in the page before it has loaded. A browser that will not compile
    // on the page's thread compiles while the page goes on.
    const started = (loaded) => {
        converter = loaded;
        applyOptions();
        convertFrom(first, false);
        performance.mark('zarvo-first-conversion');
    };
    const failed = (error) => showMessage('This browser cannot run the converter.', ` ${error.message || error}`);
    let loaded = null;
    try {
        loaded = startConverter(moduleBytes);
    } catch {
        loadConverter(moduleBytes).then(started, failed);
    }
    if (loaded) started(loaded);
}

// The bytes of a base64 text, by the browser's own decoder where it has one.
function fromBase64(text) {
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
}

if (typeof document === 'undefined') startWorker();
else startPage();
