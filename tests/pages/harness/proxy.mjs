// The network proxy of the WebKitGTK host: every host but the test's own sites comes here, over
// http as absolute-form requests and over https through CONNECT, which the proxy ends itself with
// one self-signed certificate for every name (the host ignores TLS errors). Each request is handed
// to `answer(url, request, response)` with its full address, whatever host it names.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import tls from 'node:tls';

let certificate = null;

// A fresh key and certificate per test process: nothing secret is kept in the tree.
function selfSigned() {
    if (certificate) return certificate;
    const dir = mkdtempSync(join(tmpdir(), 'quor-page-proxy-'));
    try {
        execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
            '-nodes', '-days', '2', '-subj', '/CN=quor page tests', '-keyout', join(dir, 'key.pem'),
            '-out', join(dir, 'cert.pem')], { stdio: ['ignore', 'ignore', 'pipe'] });
        certificate = { key: readFileSync(join(dir, 'key.pem')), cert: readFileSync(join(dir, 'cert.pem')) };
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
    return certificate;
}

export async function startProxy(answer) {
    const { key, cert } = selfSigned();
    // The origin each decrypted connection was opened for (CONNECT's host and port).
    const tunnels = new WeakMap();
    const sockets = new Set();
    const server = http.createServer((request, response) => {
        let url;
        try {
            url = new URL(request.url, tunnels.get(request.socket));
        } catch {
            response.writeHead(400, { 'content-type': 'text/plain' });
            response.end('a proxy request names its whole address');
            return;
        }
        answer(url, request, response);
    });
    server.on('connection', (socket) => {
        sockets.add(socket);
        socket.once('close', () => sockets.delete(socket));
    });
    server.on('connect', (request, socket, head) => {
        const target = new URL(`https://${request.url}`);
        socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
        if (head.length) socket.unshift(head);
        const secure = new tls.TLSSocket(socket, { isServer: true, key, cert });
        secure.on('error', () => socket.destroy());
        tunnels.set(secure, target.origin);
        server.emit('connection', secure);
    });
    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, '127.0.0.1', resolve);
    });
    return {
        port: server.address().port,
        close: () => new Promise((resolve) => {
            for (const socket of sockets) socket.destroy();
            server.close(() => resolve());
        }),
    };
}
