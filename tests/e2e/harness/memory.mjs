// Memory of a running process, as the kernel accounts it, for load tests that bound growth.
import fs from 'node:fs/promises';

// The proportional set size of process `pid` in bytes (shared pages split among their users).
// `field` 'Pss_Anon' gives its anonymous part only: the heap, where a leak shows, without the
// shares of libraries that move as other processes map and unmap them.
export async function pss(pid, field = 'Pss') {
    const text = await fs.readFile(`/proc/${pid}/smaps_rollup`, 'utf8');
    const match = new RegExp(`^${field}:\\s+(\\d+) kB$`, 'm').exec(text);
    if (!match) throw new Error(`no ${field} line for process ${pid}`);
    return Number(match[1]) * 1024;
}

// Samples the PSS of `pid` every `interval` ms until stop() is called; stop() answers the
// largest value seen. A process that has gone ends the sampling.
export function sampleMemory(pid, interval = 200) {
    let peak = 0;
    let running = true;
    const done = (async () => {
        while (running) {
            try {
                peak = Math.max(peak, await pss(pid));
            } catch (_) {
                return;
            }
            await new Promise((resolve) => setTimeout(resolve, interval));
        }
    })();
    return {
        async stop() {
            running = false;
            await done;
            return peak;
        },
    };
}

export const MiB = 1024 * 1024;

// In the sanitizer build (tests/CMakeLists.txt) AddressSanitizer keeps freed memory in quarantine
// and shadows all of it: bounds on memory growth hold only in a normal build.
export const SANITIZED = process.env.QUOR_SANITIZED === '1';
