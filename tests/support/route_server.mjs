// A small HTTP server on 127.0.0.1 serving what a test registers: the one server behind both the
// page-test harness and the end-to-end harness.
import http from 'node:http';

const CONTENT_TYPES = {
    html: 'text/html; charset=utf-8',
    js: 'text/javascript; charset=utf-8',
    css: 'text/css; charset=utf-8',
    json: 'application/json',
    txt: 'text/plain; charset=utf-8',
    png: 'image/png',
    pdf: 'application/pdf',
    zip: 'application/zip',
    bin: 'application/octet-stream',
};

function contentTypeFor(pathname) {
    const dot = pathname.lastIndexOf('.');
    const extension = dot >= 0 ? pathname.slice(dot + 1).toLowerCase() : '';
    return CONTENT_TYPES[extension] ?? CONTENT_TYPES.html;
}

// Starts the server on `port` (0: the system picks one). `intercept(url, request, response)` sees
// every request first and returns true when it answered it itself.
export async function startRouteServer({ port = 0, intercept = () => false } = {}) {
    const routes = new Map();
    const requests = [];
    let origin = '';
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, origin);
        requests.push({ method: request.method, path: url.pathname, url: request.url, headers: request.headers });
        if (intercept(url, request, response)) return;
        const route = routes.get(url.pathname + url.search) ?? routes.get(url.pathname);
        if (route === undefined) {
            response.writeHead(404, { 'content-type': 'text/plain' });
            response.end('not found');
            return;
        }
        if (typeof route === 'function') {
            route(request, response);
            return;
        }
        const spec = typeof route === 'string' || Buffer.isBuffer(route) ? { body: route } : route;
        response.writeHead(spec.status ?? 200, {
            'content-type': spec.type ?? contentTypeFor(url.pathname),
            'cache-control': 'no-store',
            ...(spec.headers ?? {}),
        });
        response.end(spec.body ?? '');
    });
    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', resolve);
    });
    origin = `http://127.0.0.1:${server.address().port}`;
    return {
        origin,
        requests,
        url: (path = '/') => new URL(path, origin).href,
        // Serves `content` at `path` (with or without its query): a text or buffer,
        // {body, type, status, headers}, or a function (request, response).
        serve(path, content) {
            routes.set(path, content);
            return new URL(path, origin).href;
        },
        close: () => new Promise((resolve) => {
            server.closeAllConnections();
            server.close(() => resolve());
        }),
    };
}
