// What a page's requests get when the test does not answer them: its own sites (127.0.0.1) serve
// as registered, and any other host a small page naming the address, so a link the web view
// follows to "another site" lands somewhere observable (qp.page.url()). The same in both engines.
export const externalPage = (url) => `<!doctype html><title>external</title><p>${url}</p>`;

export const isTestSite = (url) => url.hostname === '127.0.0.1';

// The routes of the page open in the WebKitGTK host: the part of Playwright's context.route the
// tests use, over every request that page makes (its sites see theirs through their intercept,
// the harness's proxy the other hosts'). The newest route that matches answers, as in Playwright.
export class Routes {
    constructor() {
        this.list = [];
    }

    // `match`: a predicate on the URL or a regular expression over its text.
    add(match, handler) {
        let test;
        if (typeof match === 'function') test = match;
        else if (match instanceof RegExp) test = (url) => match.test(url.href);
        else throw new Error(`a route by ${typeof match} is not in the WebKitGTK page; give a predicate or a RegExp`);
        this.list.push({ test, handler });
    }

    clear() {
        this.list = [];
    }

    // Answers the request when a route matches `url` (a URL); false when none does.
    answer(url, request, response) {
        const route = this.list.findLast((candidate) => candidate.test(url));
        if (!route) return false;
        Promise.resolve(route.handler({
            request: () => ({ url: () => url.href, method: () => request.method, headers: () => request.headers }),
            fulfill: async ({ status = 200, contentType, headers = {}, body = '' } = {}) => {
                response.writeHead(status, { ...(contentType ? { 'content-type': contentType } : {}), ...headers });
                response.end(body);
            },
        })).catch((error) => {
            response.writeHead(500, { 'content-type': 'text/plain' });
            response.end(`the test's route failed: ${error}`);
        });
        return true;
    }
}
