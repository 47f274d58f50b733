// The one way the test tiers wait for what cannot report itself (a window's map state, a pixel, a
// file a web view writes, WebDriver's readiness): ask again until the answer comes, and fail with
// what was awaited, and what was last seen, once the deadline has passed. Nothing waits by the
// clock alone.

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Asks `check` until it answers a truthy value, which is returned. After `timeout` ms it fails
// naming `what`, with `lastSeen()` when given (what the last answers looked like).
export async function waitFor(check, what, { timeout = 15000, interval = 50, lastSeen } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > end) {
            const seen = lastSeen ? `; last seen: ${await lastSeen()}` : '';
            throw new Error(`Timed out after ${timeout} ms waiting for ${what}${seen}`);
        }
        await pause(interval);
    }
}
