// How soon the find panel is on screen after Ctrl+F in WebKitGTK: the page-test host (the same
// page scripts, injected as the application injects them) on its own X server, the key sent
// through the X server as a user's. Each run starts a new host, so the first opening is the first
// in a fresh web process, as after the application's start.
//
//   node bench/find_panel_webkit.mjs [--runs N]
//
// Figures, medians of the runs, from the key's press (its event time in the page):
//   - panel drawn: the end of the first frame that holds the panel (the next animation frame
//     after it begins);
//   - decorated: the end of the frame that adds its shadows, rounded corners and blur;
// for the first opening after load and for a later one (after Escape).
process.env.QUOR_PAGE_ENGINES = 'webkitgtk';
const { execFile } = await import('node:child_process');
const { html, startHarness } = await import('../tests/pages/harness/index.mjs');

const runsArg = process.argv.indexOf('--runs');
const RUNS = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 7;

const PAGE = html(Array.from({ length: 400 }, (_, i) => `<p>Paragraph ${i}: lorem ipsum dolor sit amet, `
    + 'consectetur adipiscing elit, <b>sed do</b> eiusmod <em>tempor</em>.</p>').join(''), `<script>
    // The start of every animation frame after a Ctrl+F press, relative to the press.
    window.findFrames = [];
    window.addEventListener('keydown', (event) => {
        if (!event.ctrlKey || event.key !== 'f') return;
        const pressed = event.timeStamp;
        const frames = [];
        window.findFrames.push(frames);
        const frame = () => {
            frames.push(performance.now() - pressed);
            if (frames.length < 4) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
    }, true);
</script>`);

const xdotool = (env, args) => new Promise((resolve, reject) => {
    execFile('xdotool', args, { env }, (error) => (error ? reject(error) : resolve()));
});

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// One opening: the frames' starts; the panel is in the first frame, its decorations in the second
// (the frame's work ends when the next one begins).
async function openOnce(qp, env, index) {
    await xdotool(env, ['key', 'ctrl+f']);
    const frames = await qp.page.waitForFunction(
        (n) => window.findFrames[n]?.length >= 3 && window.findFrames[n], index, { timeout: 60000 });
    return { drawn: frames[1], decorated: frames[2] };
}

const first = [];
const later = [];
for (let run = 0; run < RUNS; run++) {
    const h = await startHarness();
    try {
        h.a.serve('/page.html', PAGE);
        const qp = await h.open(h.a.url('/page.html'), { config: { enable_find: true } });
        const { env } = qp.page.engine.session;
        // Past the first frames after the load.
        await qp.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 1000)));
        first.push(await openOnce(qp, env, 0));
        await xdotool(env, ['key', 'Escape']);
        await qp.page.waitForFunction(() => !window.quorFind.getState().isOpen);
        later.push(await openOnce(qp, env, 1));
        await qp.close();
    } finally {
        await h.close();
    }
}

const ms = (value) => `${value.toFixed(0)} ms`.padStart(8);
console.log(`find panel in WebKitGTK, from the Ctrl+F press (medians of ${RUNS} fresh web processes)`);
for (const [label, rows] of [['first opening after load', first], ['a later opening', later]]) {
    console.log(`  ${label.padEnd(26)} panel drawn ${ms(median(rows.map((r) => r.drawn)))}`
        + `   decorated ${ms(median(rows.map((r) => r.decorated)))}`);
}
