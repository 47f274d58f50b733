// Both download roads in the real application: the download_file command for a file of another
// origin (with its toasts and the reveal action on a click), and the web view's own download of a
// blob, which lands in the same folder under a free name (quor-test-downloads,
// tests/documents/downloads).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';

import { PORT_A, PORT_B, Reports, page, startServer, startSession, waitFor } from './harness/index.mjs';

let reports;
let siteA;
let siteB;
let session;

const REPORT_BODY = 'report body from the other origin';
const BLOB_BODY = 'made in the page';

// The start page of the test variant: it downloads a file of origin B through the command,
// reports every toast, clicks the one with an action and asks to reveal the download, and then
// downloads a blob of its own through the web view.
function startPage(fileUrl) {
    return page(`<p>downloads</p><script>
const toastObserver = new MutationObserver((changes) => {
  for (const change of changes) for (const node of change.addedNodes) {
    if (node.nodeType !== 1 || node.style.zIndex !== '999999') continue;
    quorReport('toast', node.textContent);
    if (node.style.cursor !== 'pointer') continue;
    // The click runs reveal_download (the page tests show that); here what matters is that the
    // command finds the saved file: any answer but "No finished download to show".
    node.click();
    window.quorShell.invoke('reveal_download').then(() => 'ok', (error) => String(error))
      .then((outcome) => quorReport('reveal', outcome));
  }
});
document.addEventListener('DOMContentLoaded', () => {
  toastObserver.observe(document.body, { childList: true });
  window.quorShell.invoke('download_file', { params: {
    url: ${JSON.stringify(fileUrl)}, filename: 'report.pdf', language: 'en-US',
    user_agent: navigator.userAgent, page_url: location.href } })
    .then(() => 'ok', (error) => String(error))
    .then((outcome) => {
      quorReport('download', outcome);
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([${JSON.stringify(BLOB_BODY)}]));
      link.download = 'report.pdf';
      document.body.appendChild(link);
      link.click();
    });
});
</script>`);
}

before(async () => {
    reports = new Reports();
    siteA = await startServer(PORT_A, reports);
    siteB = await startServer(PORT_B, reports);
    siteB.serve('/files/report.pdf', { body: REPORT_BODY, type: 'application/pdf' });
    siteA.serve('/start.html', startPage(siteB.url('/files/report.pdf')));
    session = await startSession();
    session.launch('quor-test-downloads');
});

after(async () => {
    try {
        await session?.close();
    } finally {
        await siteA?.close();
        await siteB?.close();
    }
});

// The web view creates the destination file before it writes the body, so wait for the whole
// expected body rather than for the file to exist.
async function waitForFile(file, expected, timeout = 20000) {
    const content = () => fs.readFile(file, 'utf8').catch((error) => `(missing: ${error.message})`);
    await waitFor(async () => (await content()) === expected, `${file} to hold its whole body`,
        { timeout, lastSeen: content });
    return expected;
}

describe('downloads in the application', () => {
    test('download_file saves a file of another origin, toasts, and can reveal it', async () => {
        const outcome = await reports.wait('download', { timeout: 30000 });
        assert.equal(outcome.value, 'ok');
        assert.equal(await waitForFile(path.join(session.downloads, 'report.pdf'), REPORT_BODY), REPORT_BODY);
        await reports.wait('toast', { where: (r) => r.value === 'Start downloading~' });
        await reports.wait('toast', {
            where: (r) => r.value === 'Download successful, click to show in folder~',
        });
        const reveal = await reports.wait('reveal');
        assert.notEqual(reveal.value, 'No finished download to show');

        const fetched = siteB.requests.find((request) => request.path === '/files/report.pdf');
        assert.equal(fetched.headers.referer, siteA.url('/'));
    });

    test('a blob download goes through the web view into the same folder under a free name', async () => {
        assert.equal(await waitForFile(path.join(session.downloads, 'report-1.pdf'), BLOB_BODY), BLOB_BODY);
        assert.equal(await fs.readFile(path.join(session.downloads, 'report.pdf'), 'utf8'), REPORT_BODY);
    });
});
