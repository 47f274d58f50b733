// Launches Debian's chromium through playwright-core: never a browser download, a fresh profile
// folder per launch (playwright-core makes one for launch()), and the flags that keep a headless
// test browser quiet and deterministic.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chromium } from 'playwright-core';

const CHROMIUM_FLAGS = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
];

function findChromium() {
    if (process.env.QUOR_CHROMIUM) return process.env.QUOR_CHROMIUM;
    try {
        const found = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
        if (found) return found;
    } catch {
        // not on PATH: fall through to Debian's fixed location
    }
    if (existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
    throw new Error('chromium not found: install Debian\'s chromium package (scripts/install-deps.sh)');
}

export async function launchChromium() {
    return chromium.launch({
        executablePath: findChromium(),
        headless: true,
        args: CHROMIUM_FLAGS,
    });
}
