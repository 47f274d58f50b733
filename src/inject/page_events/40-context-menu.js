// The application's own context menu for pictures, videos and links: download, copy the address,
// or open it in the system browser. Anything else keeps the view's own menu.

const CONTEXT_MENU_TEXTS = {
    en: {
        downloadImage: 'Download Image',
        downloadVideo: 'Download Video',
        downloadFile: 'Download File',
        copyAddress: 'Copy Address',
        openInBrowser: 'Open in Browser',
    },
    zh: {
        downloadImage: '下载图片',
        downloadVideo: '下载视频',
        downloadFile: '下载文件',
        copyAddress: '复制地址',
        openInBrowser: '浏览器打开',
    },
};

// Square corners and shadows without blur: without a GPU, WebKitGTK builds a program for each kind
// of rounded shape and blurred shadow the first time a web process draws one, and the first right
// click froze the page for a third of a second and more before the menu took a click.
const MENU_THEMES = {
    dark: {
        background: '#2d2d2d',
        border: '1px solid #404040',
        color: '#ffffff',
        shadow: '0 2px 0 rgba(0, 0, 0, 0.4)',
        hoverBackground: '#404040',
    },
    light: {
        background: '#ffffff',
        border: '1px solid #e0e0e0',
        color: '#333333',
        shadow: '0 2px 0 rgba(0, 0, 0, 0.15)',
        hoverBackground: '#d0d0d0',
    },
};

const MENU_CONFIG = {
    id: 'quor-context-menu',
    minWidth: '120px',
    borderRadius: '0',
    fontSize: '13px',
    zIndex: '999999',
    fontFamily: "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif",
    itemPadding: '8px 16px',
    itemLineHeight: '1.2',
    itemBorderRadius: '0',
    itemTransition: 'background-color 0.1s ease',
};

// Chosen once by the set-up; the texts are fixed for the life of the page.
var menuTexts = CONTEXT_MENU_TEXTS.en;

function getTheme() {
    return window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
}

function getMenuStyles(theme = getTheme()) {
    return theme === 'dark' ? MENU_THEMES.dark : MENU_THEMES.light;
}

function createContextMenu() {
    const palette = getMenuStyles();
    const menu = document.createElement('div');
    menu.id = MENU_CONFIG.id;
    Object.assign(menu.style, {
        position: 'fixed',
        background: palette.background,
        border: palette.border,
        boxShadow: palette.shadow,
        color: palette.color,
        borderRadius: MENU_CONFIG.borderRadius,
        minWidth: MENU_CONFIG.minWidth,
        fontFamily: MENU_CONFIG.fontFamily,
        fontSize: MENU_CONFIG.fontSize,
        zIndex: MENU_CONFIG.zIndex,
        padding: '4px 0',
        display: 'none',
        userSelect: 'none',
    });
    document.body.appendChild(menu);
    return menu;
}

function createMenuItem(text, action) {
    const item = document.createElement('div');
    item.textContent = text;
    Object.assign(item.style, {
        padding: MENU_CONFIG.itemPadding,
        lineHeight: MENU_CONFIG.itemLineHeight,
        transition: MENU_CONFIG.itemTransition,
        borderRadius: MENU_CONFIG.itemBorderRadius,
        cursor: 'pointer',
        userSelect: 'none',
        fontWeight: '400',
        whiteSpace: 'nowrap',
        margin: '2px 4px',
        borderBottom: 'none',
    });
    item.addEventListener('mouseenter', () => {
        item.style.background = getMenuStyles().hoverBackground;
    });
    item.addEventListener('mouseleave', () => {
        item.style.background = 'transparent';
    });
    item.addEventListener('click', (event) => {
        event.preventDefault();
        event.stopPropagation();
        runMenuAction(action);
        hideContextMenu();
    });
    return item;
}

// Actions are not awaited and their failures are not reported.
function runMenuAction(action) {
    try {
        const outcome = action();
        if (outcome && typeof outcome.catch === 'function') outcome.catch(() => {});
    } catch {
        // a missing clipboard or an address that does not resolve: nothing to report
    }
}

function showContextMenu(x, y, items) {
    const previous = document.getElementById(MENU_CONFIG.id);
    if (previous) previous.remove();
    const menu = createContextMenu();
    for (const item of items) menu.appendChild(item);
    menu.style.left = `${x}px`;
    menu.style.top = `${y}px`;
    menu.style.display = 'block';
    const box = menu.getBoundingClientRect();
    if (box.right > window.innerWidth) menu.style.left = `${x - box.width}px`;
    if (box.bottom > window.innerHeight) menu.style.top = `${y - box.height}px`;
}

function hideContextMenu() {
    const menu = document.getElementById(MENU_CONFIG.id);
    if (menu) menu.style.display = 'none';
}

function inlineBackgroundImageUrl(element) {
    const value = element.style ? element.style.backgroundImage : '';
    const match = /url\(\s*['"]?([^'")]+)/.exec(value || '');
    return match ? match[1] : null;
}

function getMediaInfo(target) {
    const none = { isMedia: false, url: '', type: '' };
    if (!target || typeof target.tagName !== 'string') return none;
    const tag = target.tagName.toLowerCase();
    if (tag === 'img') return { isMedia: true, url: target.src, type: 'image' };
    if (tag === 'video') return { isMedia: true, url: target.src || target.currentSrc, type: 'video' };
    const own = inlineBackgroundImageUrl(target);
    if (own) return { isMedia: true, url: own, type: 'image' };
    const holder = target.closest('[style*="background-image"]');
    if (holder) {
        const inherited = inlineBackgroundImageUrl(holder);
        if (inherited) return { isMedia: true, url: inherited, type: 'image' };
    }
    return none;
}

function copyAddressItem(url) {
    return createMenuItem(menuTexts.copyAddress, () => navigator.clipboard.writeText(url));
}

function openInBrowserItem(url) {
    return createMenuItem(menuTexts.openInBrowser, () => invokeShell('plugin:shell|open', { path: url }));
}

function buildMenuItems(type, data) {
    if (type === 'media') {
        const label = data.type === 'video' ? menuTexts.downloadVideo : menuTexts.downloadImage;
        return [
            createMenuItem(label, () => downloadImage(data.url)),
            copyAddressItem(data.url),
            openInBrowserItem(data.url),
        ];
    }
    const items = [];
    if (data.isFile) {
        items.push(createMenuItem(menuTexts.downloadFile, () => downloadFile(data.url, getFilenameFromUrl(data.url))));
    }
    items.push(copyAddressItem(data.url), openInBrowserItem(data.url));
    return items;
}

function downloadImage(imageUrl) {
    const address = /^(?:http|data:|blob:)/.test(imageUrl)
        ? imageUrl
        : new URL(imageUrl, window.location.href).href;
    const filename = getFilenameFromUrl(address);
    if (isSpecialDownload(address)) {
        triggerNativeDownload(address, filename);
        return undefined;
    }
    return downloadFile(address, filename);
}

function handleContextMenu(event) {
    const target = event.target;
    const media = getMediaInfo(target);
    const link = target && typeof target.closest === 'function' ? target.closest('a') : null;
    const isLink = Boolean(link) && typeof link.href === 'string' && link.href !== '' && !media.isMedia;
    if (!media.isMedia && !isLink) return;
    event.preventDefault();
    event.stopPropagation();
    const items = media.isMedia
        ? buildMenuItems('media', media)
        : buildMenuItems('link', { url: link.href, isFile: isDownloadableFile(link.href) });
    showContextMenu(event.clientX, event.clientY, items);
}

function setUpContextMenu() {
    menuTexts = isChineseLanguage() ? CONTEXT_MENU_TEXTS.zh : CONTEXT_MENU_TEXTS.en;
    document.addEventListener('contextmenu', handleContextMenu, true);
    document.addEventListener('click', hideContextMenu);
}

// Escape closes the menu even when the page stops the key on its way to the document (a drawing
// app's own menu takes it): the window's capture phase, registered at document start, comes before
// every listener of the page.
window.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') hideContextMenu();
}, true);
