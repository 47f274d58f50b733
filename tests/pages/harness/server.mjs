// A small HTTP server on 127.0.0.1 (port chosen by the OS) serving what a test registers.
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
};

function contentTypeFor(path) {
    const clean = path.split(/[?#]/)[0];
    const dot = clean.lastIndexOf('.');
    const extension = dot >= 0 ? clean.slice(dot + 1).toLowerCase() : '';
    return CONTENT_TYPES[extension] ?? 'text/html; charset=utf-8';
}

export async function startServer() {
    const routes = new Map();
    const requests = [];
    const server = http.createServer((request, response) => {
        requests.push({ method: request.method, path: request.url, headers: request.headers });
        const path = request.url.split('#')[0];
        const route = routes.get(path) ?? routes.get(path.split('?')[0]);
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
            'content-type': spec.type ?? contentTypeFor(path),
            'cache-control': 'no-store',
            ...(spec.headers ?? {}),
        });
        response.end(spec.body ?? '');
    });
    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, '127.0.0.1', resolve);
    });
    const origin = `http://127.0.0.1:${server.address().port}`;
    return {
        origin,
        requests,
        url: (path = '/') => new URL(path, origin).href,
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
