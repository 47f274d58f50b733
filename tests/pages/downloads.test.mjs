import assert from 'node:assert/strict';
import { after, before, describe } from 'node:test';
import { html, startHarness, test } from './harness/index.mjs';

let h;
before(async () => { h = await startHarness(); });
after(async () => { await h?.close(); });

const STAMP = '2024-05-06T07-08-09-123Z';

// The page records every click on a hidden download anchor, which is how the native road shows;
// the run's download mark on its address reads "#mark" (each engine's host has its own).
const recorder = `<script>
    window.hiddenClicks = [];
    document.addEventListener('click', (event) => {
        const a = event.target;
        if (a.tagName === 'A' && a.style.display === 'none') hiddenClicks.push([a.href.replace(/#quor-download-[0-9a-f]{32}/, '#mark'), a.download, a.isConnected]);
    }, true);
</script>`;

async function openPage(options = {}, head = '') {
    h.a.serve('/dl.html', html('<p>downloads</p>', recorder + head));
    return h.open(h.a.url('/dl.html'), { clock: '2024-05-06T07:08:09.123Z', ...options });
}

describe('download tables', () => {
    test('which addresses are downloads', async () => {
        const qp = await openPage();
        const cases = [
            ['https://x.org/files/report.pdf', true],
            ['https://x.org/photo.png?download=1', false],
            ['https://x.org/files/get?attachment', true],
            ['https://x.org/download/latest', true],
            ['https://x.org/downloads/latest', false],
            ['https://x.org/Download/latest', true],
            ['https://x.org/page.html', false],
            ['https://x.org/r1.2/readme', false],
            ['/files/report.pdf', false],
            ['https://x.org/Archive.TAR.GZ', true],
            ['https://x.org/data.json', false],
            ['https://x.org/clip.MP4', false],
        ];
        const actual = await qp.page.evaluate((rows) => rows.map(([url]) => window[Symbol.for('quor.internals')].isDownloadableFile(url)), cases);
        assert.deepEqual(cases.filter(([, expected], i) => actual[i] !== expected), []);
        const counts = await qp.page.evaluate(() => [window[Symbol.for('quor.internals')].ALL_DOWNLOADABLE_EXTENSIONS.length, window[Symbol.for('quor.internals')].PREVIEWABLE_MEDIA_EXTENSIONS.length]);
        assert.deepEqual(counts, [61, 25]);
        await qp.close();
    });

    test('file names from addresses, with a fixed clock for generated names', async () => {
        const qp = await openPage();
        const cases = [
            ['https://x.org/a/report%20final.pdf', 'report final.pdf'],
            ['https://x.org/a/x%2Fy.pdf', 'x%2Fy.pdf'],
            ['https://x.org/a/a%3Ab.txt', 'a%3Ab.txt'],
            ['https://x.org/a/%E0%A4%A.txt', '%E0%A4%A.txt'],
            ['https://x.org/a/bad%00name.txt', 'bad%00name.txt'],
            ['https://x.org/a/rtl%E2%80%AEtxt.exe', 'rtl%E2%80%AEtxt.exe'],
            ['https://x.org/a/%E6%8A%A5%E5%91%8A.pdf', '报告.pdf'],
            ['https://x.org/a/photo', `image-${STAMP}.png`],
            ['https://x.org/jpg/photo', `image-${STAMP}.jpg`],
            ['https://x.org/a/?format=webp', `image-${STAMP}.webp`],
            ['https://x.org/a/', `image-${STAMP}.png`],
            ['data:image/jpeg;base64,/9j/4AAQ', `image-${STAMP}.jpg`],
            ['data:image/svg+xml,<svg/>', `image-${STAMP}.svg`],
            ['data:image/gif', `image-${STAMP}.gif`],
            ['not a url', `image-${STAMP}.png`],
        ];
        const actual = await qp.page.evaluate((rows) => rows.map(([url]) => window[Symbol.for('quor.internals')].getFilenameFromUrl(url)), cases);
        assert.deepEqual(actual, cases.map(([, name]) => name));
        await qp.close();
    });

    test('Chinese is chosen by the language tag', async () => {
        const qp = await openPage();
        const tags = ['zh', 'zh-CN', 'en-HK', 'en-TW', 'en-US', 'fr-cn', '', undefined];
        const actual = await qp.page.evaluate((list) => list.map((tag) => window[Symbol.for('quor.internals')].isChineseLanguage(tag === null ? undefined : tag)), tags);
        assert.deepEqual(actual, [true, true, true, true, false, false, false, false]);
        await qp.close();
    });
});

describe('download roads', () => {
    test('a same-origin link downloads natively with no command, its anchor gone at once', async () => {
        h.a.serve('/files/report.zip', { body: 'zip bytes', type: 'application/zip' });
        h.a.serve('/zip.html', html('<div style="height: 24px"></div><a id="zip" href="/files/report.zip">zip</a>', recorder));
        const qp = await h.open(h.a.url('/zip.html'));
        const [download] = await Promise.all([qp.page.waitForEvent('download'), qp.page.click('#zip')]);
        assert.equal(download.suggestedFilename(), 'report.zip');
        await qp.flush();
        assert.deepEqual(qp.invokes, []);
        assert.deepEqual(await qp.page.evaluate(() => [hiddenClicks, document.querySelectorAll('a').length]),
            [[[`${h.a.url('/files/report.zip')}#mark`, 'report.zip', true]], 1]);
        await qp.close();
    });

    test('another origin goes to download_file; the refusal falls back to a hidden anchor', async () => {
        const qp = await openPage({ answers: { download_file: 'refuse' } });
        const url = h.b.url('/files/report.pdf');
        h.b.serve('/files/report.pdf', { body: '%PDF', headers: { 'content-disposition': 'attachment' } });
        const [download] = await Promise.all([
            qp.page.waitForEvent('download'),
            qp.page.evaluate((address) => window[Symbol.for('quor.internals')].downloadFile(address, 'report.pdf'), url),
        ]);
        // Marked: the engine ignores the download attribute of another origin's address, and the
        // application saves a marked address rather than showing it in the page's place.
        assert.equal(download.url().replace(/#quor-download-[0-9a-f]{32}$/, '#mark'), `${url}#mark`);
        assert.deepEqual(qp.invokes.map((c) => c.name), ['download_file']);
        assert.deepEqual(await qp.page.evaluate(() => hiddenClicks), [[`${url}#mark`, 'report.pdf', true]]);
        assert.deepEqual(qp.console.filter((l) => l.type === 'error'), []);
        await qp.close();
    });

    test('a refusal without the word Command is a refusal too', async () => {
        const qp = await openPage({ answers: { download_file: { error: 'download_file not allowed on this origin' } } });
        const url = h.b.serve('/files/f.zip', { body: 'zip', headers: { 'content-disposition': 'attachment' } });
        await Promise.all([qp.page.waitForEvent('download'), qp.page.evaluate((address) => window[Symbol.for('quor.internals')].downloadFile(address, 'f.zip'), url)]);
        assert.deepEqual(await qp.page.evaluate(() => hiddenClicks.map((c) => c[0])), [`${url}#mark`]);
        await qp.close();
    });

    test('several downloads started in one go are all saved: links, blob links, links never put into the document and a same-origin frame\'s links', async () => {
        for (const name of ['one.zip', 'two.zip', 'three.zip', 'frame-one.zip', 'frame-two.zip']) {
            h.a.serve(`/files/${name}`, { body: name, headers: { 'content-disposition': 'attachment' } });
        }
        h.a.serve('/frame.html', html('<a href="/files/frame-one.zip" download>1</a><a href="/files/frame-two.zip" download="frame-two.zip">2</a>'));
        h.a.serve('/all.html', html(`<a class="file" href="/files/one.zip" download>1</a>
            <a class="file" href="/files/two.zip">2</a><a class="file" href="/files/three.zip" download="three.zip">3</a>
            <iframe src="/frame.html"></iframe>`));
        const qp = await h.open(h.a.url('/all.html'));
        const saved = [];
        qp.page.on('download', (download) => saved.push(download.suggestedFilename()));
        await qp.page.evaluate(() => {
            // A "download all" button's work, in one script run.
            for (const link of document.querySelectorAll('a.file')) link.click();
            for (const text of ['blob one', 'blob two']) {
                const link = document.createElement('a');
                link.href = URL.createObjectURL(new Blob([text]));
                link.download = `${text.replace(' ', '-')}.txt`;
                document.body.appendChild(link);
                link.click();
            }
            for (const link of document.querySelector('iframe').contentDocument.querySelectorAll('a')) link.click();
            // Links never put into the document, as many sites save files.
            for (const text of ['detached one', 'detached two']) {
                const link = document.createElement('a');
                link.href = URL.createObjectURL(new Blob([text]));
                link.download = `${text.replace(' ', '-')}.txt`;
                link.click();
            }
        });
        const expected = ['blob-one.txt', 'blob-two.txt', 'detached-one.txt', 'detached-two.txt', 'frame-one.zip',
            'frame-two.zip', 'one.zip', 'three.zip', 'two.zip'];
        // Past the deadline the comparison below says what was saved.
        await qp.waitFor(() => saved.length >= expected.length, { timeout: 15000 }).catch(() => {});
        assert.deepEqual(saved.sort(), expected);
        assert.deepEqual(qp.invokes, []);
        await qp.close();
    });

    test('data: and blob: addresses take the native road without a command', async () => {
        const qp = await openPage();
        await qp.page.evaluate(() => window[Symbol.for('quor.internals')].downloadFile('data:text/plain,hi', 'hi.txt'));
        await qp.flush();
        assert.deepEqual(qp.invokes, []);
        assert.deepEqual(await qp.page.evaluate(() => hiddenClicks.map((c) => c[1])), ['hi.txt']);
        await qp.close();
    });

    const failures = [
        { locale: 'en-US', notice: 'Download failed: f.zip', title: 'Download Error' },
        { locale: 'zh-CN', notice: '下载失败: f.zip', title: '下载错误' },
        { locale: 'en-HK', notice: '下载失败: f.zip', title: '下载错误' },
    ];
    for (const { locale, notice, title } of failures) {
        test(`another failure is logged and reported to the user (${locale})`, async () => {
            const answers = { download_file: { error: 'HTTP status 404' } };
            // without a granted notification permission the notice goes to the console
            const plain = await openPage({ locale, answers });
            await plain.page.evaluate(() => { Notification.permission = 'denied'; });
            assert.equal(await plain.page.evaluate(() => window[Symbol.for('quor.internals')].downloadFile('https://other.org/f.zip', 'f.zip')), undefined);
            const errors = plain.console.filter((l) => l.type === 'error').map((l) => l.text);
            assert.deepEqual(errors, ['Failed to download file: f.zip HTTP status 404', notice]);
            assert.deepEqual(await plain.page.evaluate(() => hiddenClicks), []);
            await plain.close();
            // with it, a notification
            const granted = await openPage({ locale, answers }, `<script>
                window.shown = [];
                window.Notification = class { static permission = 'granted';
                    constructor(t, o) { shown.push([t, o.body]); } };
            </script>`);
            await granted.page.evaluate(() => window[Symbol.for('quor.internals')].downloadFile('https://other.org/f.zip', 'f.zip'));
            assert.deepEqual(await granted.page.evaluate(() => window.shown), [[title, notice]]);
            await granted.close();
        });
    }
});
