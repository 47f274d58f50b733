// A small WebDriver client over HTTP, for WebKitWebDriver: sessions, navigation, scripts, elements,
// input actions and screenshots. Only what the page tests use.

export const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

// Playwright's key names to WebDriver's key code points; any other name is sent as it is (one
// character: 'f', '[', 'G').
const KEYS = {
    Control: '\uE009', Shift: '\uE008', Alt: '\uE00A', Meta: '\uE03D',
    Enter: '\uE007', Escape: '\uE00C', Tab: '\uE004', Backspace: '\uE003', Delete: '\uE017',
    ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
    Home: '\uE011', End: '\uE010', PageUp: '\uE00E', PageDown: '\uE00F', Space: '\uE00D',
    Insert: '\uE016',
    Equal: '=', Minus: '-', BracketLeft: '[', BracketRight: ']', Semicolon: ';', Quote: "'",
    Comma: ',', Period: '.', Slash: '/', Backslash: '\\', Backquote: '`',
    F1: '\uE031', F2: '\uE032', F3: '\uE033', F4: '\uE034', F5: '\uE035', F6: '\uE036',
    F7: '\uE037', F8: '\uE038', F9: '\uE039', F10: '\uE03A', F11: '\uE03B', F12: '\uE03C',
};

export function keyValue(name) {
    if (name in KEYS) return KEYS[name];
    const code = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(name);
    if (code) return code[1] ? code[1].toLowerCase() : code[2];
    if ([...name].length === 1) return name;
    throw new Error(`no WebDriver key for "${name}"`);
}

// 'Control+Shift+G' -> ['Control', 'Shift', 'G']; a lone '+' is the plus key.
export function chord(combination) {
    if (combination === '+') return ['+'];
    const parts = combination.split('+');
    if (parts.at(-1) === '') parts.splice(-2, 2, '+');
    return parts;
}

export class WebDriverError extends Error {
    constructor(command, status, value) {
        super(`WebDriver ${command}: ${value?.error ?? status}: ${value?.message ?? ''}`);
        this.code = value?.error;
    }
}

export class WebDriverSession {
    constructor(base, id) {
        this.base = base;
        this.id = id;
    }

    static async create(base, capabilities) {
        const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
        return new WebDriverSession(base, value.sessionId);
    }

    command(method, path, body) {
        return request(this.base, method, `/session/${this.id}${path}`, body);
    }

    navigate(url) { return this.command('POST', '/url', { url }); }
    refresh() { return this.command('POST', '/refresh', {}); }
    url() { return this.command('GET', '/url'); }
    setTimeouts(timeouts) { return this.command('POST', '/timeouts', timeouts); }

    // Runs `body` (a function body) with `args`; its last argument is the callback that answers.
    executeAsync(body, args = []) { return this.command('POST', '/execute/async', { script: body, args }); }
    execute(body, args = []) { return this.command('POST', '/execute/sync', { script: body, args }); }

    async find(selector, from) {
        const path = from ? `/element/${from[ELEMENT_KEY]}/element` : '/element';
        return this.command('POST', path, { using: 'css selector', value: selector });
    }
    click(element) { return this.command('POST', `/element/${element[ELEMENT_KEY]}/click`, {}); }
    // null: the top document; an element: that frame of the current document.
    switchToFrame(element) { return this.command('POST', '/frame', { id: element }); }
    switchToParent() { return this.command('POST', '/frame/parent', {}); }
    windowHandle() { return this.command('GET', '/window'); }
    windowHandles() { return this.command('GET', '/window/handles'); }
    switchToWindow(handle) { return this.command('POST', '/window', { handle }); }
    closeWindow() { return this.command('DELETE', '/window'); }
    perform(actions) { return this.command('POST', '/actions', { actions }); }
    releaseActions() { return this.command('DELETE', '/actions'); }
    async screenshot() { return Buffer.from(await this.command('GET', '/screenshot'), 'base64'); }
    delete() { return request(this.base, 'DELETE', `/session/${this.id}`); }
}

async function request(base, method, path, body) {
    const response = await fetch(`${base}${path}`, {
        method,
        headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
        body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    let parsed;
    try {
        parsed = JSON.parse(text);
    } catch {
        throw new WebDriverError(`${method} ${path}`, response.status, { message: text });
    }
    if (!response.ok || parsed.value?.error) throw new WebDriverError(`${method} ${path}`, response.status, parsed.value);
    return parsed.value;
}
