// The web sites of an end-to-end test: HTTP servers on 127.0.0.1 at fixed ports (the test
// variants' documents name them, since the start URL is compiled into the application; each test
// file runs in a network namespace of its own, see own_network.sh, so the ports are free), serving
// what a test registers, and collecting the reports that pages send back.
//
// Pages report with `quorReport(name, value)` (see REPORT_SCRIPT): an image request, which even a
// page whose content security policy forbids every connection (connect-src 'none') may make.
import { startRouteServer } from '../../support/route_server.mjs';

// The two origins of the test variants' documents.
export const PORT_A = 47651;
export const PORT_B = 47652;

// A script for test pages: defines quorReport(name, value) in the page.
export const REPORT_SCRIPT = `<script>
window.quorReport = (name, value) => {
  const query = 'name=' + encodeURIComponent(name) + '&value=' + encodeURIComponent(JSON.stringify(value === undefined ? null : value));
  new Image().src = '/__report?' + query;
};
</script>`;

// Reports of all servers of a test, in arrival order; waiters are told as reports arrive.
export class Reports {
    constructor() {
        this.list = [];
        this.waiters = [];
    }

    add(report) {
        this.list.push(report);
        this.waiters = this.waiters.filter((waiter) => !waiter(report));
    }

    // The first report named `name` (and matching `where`), already there or still to come.
    wait(name, { timeout = 15000, where = () => true } = {}) {
        const found = this.list.find((report) => report.name === name && where(report));
        if (found) return Promise.resolve(found);
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => {
                reject(new Error(`No report "${name}" within ${timeout} ms; got: ${JSON.stringify(this.list)}`));
            }, timeout);
            this.waiters.push((report) => {
                if (report.name !== name || !where(report)) return false;
                clearTimeout(timer);
                resolve(report);
                return true;
            });
        });
    }
}

export async function startServer(port, reports) {
    const server = await startRouteServer({
        port,
        intercept(url, request, response) {
            if (url.pathname !== '/__report') return false;
            let value = null;
            try {
                value = JSON.parse(url.searchParams.get('value'));
            } catch (_) {
                value = url.searchParams.get('value');
            }
            reports.add({ origin: server.origin, name: url.searchParams.get('name'), value });
            response.writeHead(204);
            response.end();
            return true;
        },
    });
    return {
        ...server,
        // The paths requested so far (reports left out).
        paths: () => server.requests.map((request) => request.path).filter((path) => path !== '/__report'),
    };
}

// A page for tests: the report script first, then `body` (HTML).
export function page(body, { head = '' } = {}) {
    return `<!doctype html><html><head><meta charset="utf-8">${head}${REPORT_SCRIPT}</head><body>${body}</body></html>`;
}
