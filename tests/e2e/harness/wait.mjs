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
