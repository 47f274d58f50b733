// Waiting in end-to-end tests for what cannot report itself, such as a window's map state.

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `check` until it answers a truthy value, which is returned; fails naming `what` after
// `timeout` ms.
export async function waitFor(check, what, { timeout = 15000, interval = 100 } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > end) throw new Error(`Timed out after ${timeout} ms waiting for ${what}`);
        await sleep(interval);
    }
}

// The value of the report named `name` from a running application; when it does not come, the
// error tells whether the application is still running and what it wrote.
export async function reportOf(reports, app, name, timeout) {
    try {
        return (await reports.wait(name, { timeout })).value;
    } catch (error) {
        const exit = app.child.exitCode ?? app.child.signalCode ?? 'still running';
        error.message += `\napplication: ${exit}\nstderr:\n${app.stderr.join('\n')}`;
        throw error;
    }
}
