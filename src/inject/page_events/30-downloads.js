// Page side of downloading: which links are downloads, what the file is called, and which road
// a download takes. The native road clicks a hidden link and lets the view's download handler
// store the file; the command road asks download_file to fetch it with the page's cookies.

const DOWNLOADABLE_FILE_EXTENSIONS = {
    documents: ['pdf', 'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'txt', 'rtf', 'odt', 'ods', 'odp',
        'pages', 'numbers', 'key', 'epub', 'mobi'],
    archives: ['zip', 'rar', '7z', 'tar', 'gz', 'gzip', 'bz2', 'xz', 'lzma', 'deb', 'rpm', 'pkg', 'msi',
        'exe', 'dmg', 'apk', 'ipa'],
    data: ['csv', 'sql', 'db', 'sqlite'],
    scripts: ['sh', 'bat', 'ps1'],
    fonts: ['ttf', 'otf', 'woff', 'woff2', 'eot'],
    design: ['ai', 'psd', 'sketch', 'fig', 'xd'],
    system: ['iso', 'img', 'bin', 'torrent', 'jar', 'war', 'indd', 'fla', 'swf', 'raw'],
};

// Web formats such as json, xml, js or html stay out: sites serve them as pages.
const ALL_DOWNLOADABLE_EXTENSIONS = Object.values(DOWNLOADABLE_FILE_EXTENSIONS).flat();

// The view shows these itself; they are never downloads.
const PREVIEWABLE_MEDIA_EXTENSIONS = [
    'png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'tiff', 'tif', 'avif', 'heic', 'heif',
    'mp4', 'webm', 'mov', 'm4v', 'mkv', 'avi', 'ogv', 'mp3', 'wav', 'ogg', 'flac', 'aac', 'm4a',
];

// Deliberately narrow: /assets/, /files/ or /releases/ are routes of single-page sites.
const DOWNLOAD_PATH_PATTERNS = ['/download/'];

// Hidden anchors made for native downloads; the link policy never routes their clicks.
const nativeDownloadAnchors = new WeakSet();

function getExtension(url) {
    let parsed;
    try {
        parsed = new URL(url);
    } catch {
        return '';
    }
    const path = parsed.pathname.toLowerCase();
    const dot = path.lastIndexOf('.');
    return dot < 0 ? '' : path.slice(dot + 1);
}

function isPreviewableMedia(url) {
    return PREVIEWABLE_MEDIA_EXTENSIONS.includes(getExtension(url));
}

function isDownloadableFile(url) {
    if (isPreviewableMedia(url)) return false;
    let parsed;
    try {
        parsed = new URL(url);
    } catch {
        return false;
    }
    if (parsed.searchParams.has('download') || parsed.searchParams.has('attachment')) return true;
    const path = parsed.pathname.toLowerCase();
    return ALL_DOWNLOADABLE_EXTENSIONS.includes(getExtension(url))
        || DOWNLOAD_PATH_PATTERNS.some((fragment) => path.includes(fragment));
}

function isSpecialDownload(url) {
    const text = String(url);
    return text.startsWith('blob') || text.startsWith('data');
}

// A bare download attribute is no download mark by itself; the view still honours it when the
// link is followed.
function isDownloadRequired(url, anchorElement) {
    const name = anchorElement ? anchorElement.download : '';
    return (typeof name === 'string' && name !== '') || isDownloadableFile(url);
}

// The fragment that tells the application a navigation is a download this script started,
// followed by "=" and the file name it is to be saved under, when the page chose one. The view
// ignores a download attribute on another origin's address and would show a PDF or a picture in
// place of the page, and a hidden frame's navigation has no download attribute at all: the
// application saves a response to an address carrying this mark. The mark holds a secret of the
// run, declared before this script by the application: a mark that a page or a link writes
// itself is no mark. Every download of this script carries it, so the application knows the top
// document asked, also for a data: address, which tells no origin of its own.
const DOWNLOAD_MARK = quorDownloadMark;

// The view follows one download link of a page at a time: a second one followed before the engine
// has turned the first into a download ends the first, and of several downloads a page starts in
// one go only the last would be saved. The first download goes through a link as always; those
// that follow it within this many milliseconds load in hidden frames of their own, which the
// view keeps apart.
const NATIVE_DOWNLOAD_SETTLE_MS = 1000;
// How long such a frame stays: it must outlive a slow server's first answer, after which the
// download runs on without it.
const DOWNLOAD_FRAME_LIFETIME_MS = 120000;
let lastLinkDownloadAt = -Infinity;

function withDownloadMark(url, filename) {
    try {
        const marked = new URL(url, window.location.href);
        marked.hash = filename ? `${DOWNLOAD_MARK}=${encodeURIComponent(filename)}` : DOWNLOAD_MARK;
        return marked.href;
    } catch {
        return url;
    }
}

function downloadInHiddenFrame(url, filename) {
    const frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.setAttribute('aria-hidden', 'true');
    frame.src = withDownloadMark(url, filename);
    document.documentElement.appendChild(frame);
    setTimeout(() => frame.remove(), DOWNLOAD_FRAME_LIFETIME_MS);
}

function triggerNativeDownload(url, filename) {
    const name = typeof filename === 'string' ? filename : '';
    const now = performance.now();
    if (now - lastLinkDownloadAt < NATIVE_DOWNLOAD_SETTLE_MS) {
        downloadInHiddenFrame(url, name);
        return;
    }
    lastLinkDownloadAt = now;
    const anchor = document.createElement('a');
    anchor.href = withDownloadMark(url, '');
    anchor.download = name;
    anchor.style.display = 'none';
    nativeDownloadAnchors.add(anchor);
    document.body.appendChild(anchor);
    anchor.click();
    anchor.remove();
}

function isSameOriginAsPage(url) {
    try {
        return new URL(url, window.location.href).origin === window.location.origin;
    } catch {
        return false;
    }
}

// A link with a download attribute that the view itself would follow as a download: its own
// origin's address, or a blob: or data: address. A bare attribute leaves the name to the view.
function isViewDownloadLink(anchorElement, url) {
    return anchorElement.hasAttribute('download') && (isSpecialDownload(url) || isSameOriginAsPage(url));
}

// Download links inside the page's same-origin frames are routed like the page's own: a page
// that clicks several of them in one go would otherwise keep only the last.
function routeFrameDownloadClick(event) {
    const target = event.target;
    const anchorElement = target && typeof target.closest === 'function' ? target.closest('a') : null;
    if (!anchorElement || typeof anchorElement.href !== 'string' || anchorElement.href === '') return;
    if (!isViewDownloadLink(anchorElement, anchorElement.href)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    triggerNativeDownload(anchorElement.href, anchorElement.download);
}

const routedFrameDocuments = new WeakSet();

function routeDownloadsOfFrame(frame) {
    let frameDocument;
    try {
        frameDocument = frame.contentDocument;
    } catch {
        return;
    }
    // Another origin's frame has no document here, and its links are its own business.
    if (!frameDocument || routedFrameDocuments.has(frameDocument)) return;
    routedFrameDocuments.add(frameDocument);
    frameDocument.addEventListener('click', routeFrameDownloadClick, true);
}

// Many sites save a file by clicking a link they never put into the document: its click passes
// no listener of the document, so it is routed here, where the link policy would route it.
function routeDetachedDownloadLinks() {
    const engineClick = HTMLAnchorElement.prototype.click;
    Object.defineProperty(HTMLAnchorElement.prototype, 'click', {
        configurable: true,
        writable: true,
        value: function click() {
            const href = typeof this.href === 'string' ? this.href : '';
            if (!this.isConnected && href !== '' && !nativeDownloadAnchors.has(this)
                && isViewDownloadLink(this, href)) {
                triggerNativeDownload(href, this.download);
                return;
            }
            engineClick.call(this);
        },
    });
}

function routeDownloadsOfLoadedFrame(event) {
    if (event.target instanceof HTMLIFrameElement) routeDownloadsOfFrame(event.target);
}

function setUpFrameDownloadRouting() {
    for (const frame of document.querySelectorAll('iframe')) routeDownloadsOfFrame(frame);
    // A frame's load does not bubble, but it passes the document on its way in.
    document.addEventListener('load', routeDownloadsOfLoadedFrame, true);
    routeDetachedDownloadLinks();
}

// Always resolves. A same-origin, blob: or data: address takes the native road: a download
// attribute reliably saves a same-origin resource, and blob: or data: bytes cannot cross the
// command channel where the site's content security policy blocks it. A cross-origin address
// takes the command road, since the view may show a cross-origin PDF instead of saving it.
function downloadFile(url, filename) {
    if (window.quorNativeDownloads === true && (isSpecialDownload(url) || isSameOriginAsPage(url))) {
        triggerNativeDownload(url, filename);
        return Promise.resolve();
    }
    const params = {
        url,
        filename,
        language: getUserLanguage(),
        user_agent: navigator.userAgent,
        page_url: window.location.href,
    };
    return invokeShell('download_file', { params }).catch((error) => {
        // A site that is not granted the command may still download through the view.
        if (/^(?:Command )?download_file not allowed\b/.test(String(error))) {
            triggerNativeDownload(url, filename);
            return;
        }
        console.error('Failed to download file:', filename, error);
        showDownloadError(filename);
    });
}

function getUserLanguage() {
    return navigator.language || navigator.userLanguage;
}

function isChineseLanguage(language = getUserLanguage()) {
    if (typeof language !== 'string' || language === '') return false;
    return language.startsWith('zh') || /CN|TW|HK/.test(language);
}

function showDownloadError(filename) {
    const chinese = isChineseLanguage();
    const message = (chinese ? '下载失败: ' : 'Download failed: ') + filename;
    if (window.Notification && window.Notification.permission === 'granted') {
        new window.Notification(chinese ? '下载错误' : 'Download Error', { body: message });
    } else {
        console.error(message);
    }
}

// A name that would not be safe once decoded (a path separator, a reserved character, a control
// or format character) keeps its encoded form.
function decodeFilenameSegment(segment) {
    let decoded;
    try {
        decoded = decodeURIComponent(segment);
    } catch {
        return segment;
    }
    if (/[\\/:*?"<>|\p{Cc}\p{Cf}]/u.test(decoded)) return segment;
    return decoded;
}

function downloadTimestamp() {
    return new Date().toISOString().replace(/[:.]/g, '-');
}

const PICTURE_WORD_ENDINGS = [
    [/jpe?g/, '.jpg'], [/png/, '.png'], [/gif/, '.gif'], [/webp/, '.webp'], [/svg/, '.svg'],
];

// Never empty: an address without a usable last segment gets a picture-style, time-stamped name.
function getFilenameFromUrl(url) {
    let parsed;
    try {
        parsed = new URL(url);
    } catch {
        return `image-${downloadTimestamp()}.png`;
    }
    const path = parsed.pathname;
    const name = decodeFilenameSegment(path.slice(path.lastIndexOf('/') + 1));
    if (name !== '' && name.includes('.')) return name;

    const stamp = downloadTimestamp();
    const text = String(url);
    if (text.startsWith('data:image/')) {
        let subtype = text.slice(11).split(/[;,]/)[0].split('+')[0];
        if (subtype === 'jpeg') subtype = 'jpg';
        return `image-${stamp}.${subtype}`;
    }
    const match = PICTURE_WORD_ENDINGS.find(([word]) => word.test(text));
    return `image-${stamp}${match ? match[1] : '.png'}`;
}
