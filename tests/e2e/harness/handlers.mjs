// Default handlers of a session's desktop, so that a test sees what the application hands to it.
import fs from 'node:fs/promises';
import path from 'node:path';

// Makes a stand-in the default handler of `mimeType` ("x-scheme-handler/mailto",
// "inode/directory", ...) in the session: it appends each address it is given, one a line, to the
// file `record`.
export async function registerHandler(session, mimeType, record) {
    const applications = path.join(session.data, 'applications');
    await fs.mkdir(applications, { recursive: true });
    await fs.writeFile(path.join(applications, 'quor-test-handler.desktop'), [
        '[Desktop Entry]', 'Type=Application', 'Name=Test handler',
        `Exec=/bin/sh -c 'printf "%%s\\\\n" "$1" >> ${record}' handler %u`,
        `MimeType=${mimeType};`, '',
    ].join('\n'));
    await fs.writeFile(path.join(session.config, 'mimeapps.list'),
        `[Default Applications]\n${mimeType}=quor-test-handler.desktop\n`);
}
