// The usual frame of an end-to-end test file, as node:test hooks: one site on PORT_A (and with
// `secondSite` another on PORT_B) and their reports for the whole file, and a session per test,
// closed (and the reports forgotten) after it.
import { after, afterEach, before } from 'node:test';

import { PORT_A, PORT_B, Reports, startServer } from './server.mjs';
import { startSession } from './session.mjs';

export function siteAndSessions({ secondSite = false } = {}) {
    const fixture = {
        reports: new Reports(),
        site: undefined,
        siteB: undefined,
        session: undefined,
        // Starts this test's session (options as startSession's); the fixture closes it after
        // the test.
        async startSession(options) {
            fixture.session = await startSession(options);
            return fixture.session;
        },
    };
    before(async () => {
        fixture.site = await startServer(PORT_A, fixture.reports);
        if (secondSite) fixture.siteB = await startServer(PORT_B, fixture.reports);
    });
    after(async () => {
        await fixture.site?.close();
        await fixture.siteB?.close();
    });
    // A program of the session that ended badly fails the test here (session.close).
    afterEach(async () => {
        try {
            await fixture.session?.close();
        } finally {
            fixture.session = undefined;
            fixture.reports.list.length = 0;
        }
    });
    return fixture;
}
