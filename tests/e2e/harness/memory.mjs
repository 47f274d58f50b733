// Memory of a running process, as the kernel accounts it, for load tests that bound growth.
import fs from 'node:fs/promises';

// The proportional set size of process `pid` in bytes (shared pages split among their users).
export async function pss(pid) {
    const text = await fs.readFile(`/proc/${pid}/smaps_rollup`, 'utf8');
    const match = /^Pss:\s+(\d+) kB$/m.exec(text);
    if (!match) throw new Error(`no Pss line for process ${pid}`);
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
