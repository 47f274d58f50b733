// The usual frame of an end-to-end test file, as node:test hooks: one site on PORT_A and its
// reports for the whole file, and a session per test, closed (and the reports forgotten) after it.
import { after, afterEach, before } from 'node:test';

import { PORT_A, Reports, startServer } from './server.mjs';
import { startSession } from './session.mjs';

export function siteAndSessions() {
    const fixture = {
        reports: new Reports(),
        site: undefined,
        session: undefined,
        // Starts this test's session; the fixture closes it after the test.
        async startSession() {
            fixture.session = await startSession();
            return fixture.session;
        },
    };
    before(async () => {
        fixture.site = await startServer(PORT_A, fixture.reports);
    });
    after(async () => fixture.site?.close());
    afterEach(async () => {
        await fixture.session?.close();
        fixture.session = undefined;
        fixture.reports.list.length = 0;
    });
    return fixture;
}
