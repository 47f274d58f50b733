// Styles that make a wrapped page sit well in an application window: one rule for every page, the
// rules of known sites on their own hosts only, and the look of the drag strip. Defines no page
// globals; takes hasImmersiveHeader (page_events) and injectStyle (inject_style) from quorInternals.
(function installSiteStyles() {
    // An application window has its own frame; the page's root scroll bar only takes room from it.
    const globalContentCSS = 'html::-webkit-scrollbar { display: none !important; }';

    const dragBarCSS = `
#quor-top-dom {
    position: fixed;
    top: 0;
    left: 0;
    width: 100%;
    height: 20px;
    background: transparent;
    cursor: grab;
    -webkit-app-region: drag;
    user-select: none;
    -webkit-user-select: none;
    z-index: 99999;
}
#quor-top-dom:active {
    cursor: grabbing;
    cursor: -webkit-grabbing;
}`;

    // X keeps the search of its hidden side column reachable: pinned to the top right corner and
    // wider while it holds the focus.
    function xPinnedSearchCSS(focusedWidth) {
        return `
    [data-testid="sidebarColumn"] form[role="search"] {
        visibility: visible !important;
        position: fixed !important;
        top: 12px !important;
        right: 16px !important;
        width: 182px !important;
    }
    [data-testid="sidebarColumn"] form[role="search"] input {
        width: 100% !important;
    }
    [data-testid="sidebarColumn"] form[role="search"]:focus-within {
        width: ${focusedWidth}px !important;
        backdrop-filter: blur(12px) !important;
        -webkit-backdrop-filter: blur(12px) !important;
    }`;
    }

    const xContentCSS = `
[data-testid="placementTracking"] article,
a[href*="quick_promote_web"] {
    display: none !important;
}
[data-testid="GrokDrawer"],
[data-testid="chat-drawer-root"] {
    visibility: hidden !important;
}
[data-testid="primaryColumn"] > div > div {
    position: relative !important;
}
[data-testid="sidebarColumn"] {
    visibility: hidden !important;
    width: 0 !important;
    min-width: 0 !important;
    margin: 0 !important;
    padding: 0 !important;
}
[data-testid="primaryColumn"] article [data-testid^="grok"] {
    max-width: 100% !important;
    box-sizing: border-box !important;
    overflow: hidden !important;
}
@media (min-width: 1000px) {
    main[role="main"] {
        align-items: center !important;
        overflow-x: clip !important;
    }
    [data-testid="primaryColumn"] {
        width: 700px !important;
        max-width: 700px !important;
        margin-left: auto !important;
        margin-right: auto !important;
    }
    [data-testid="primaryColumn"] > div > div:last-child,
    [data-testid="primaryColumn"] > div > div:last-child > div {
        max-width: none !important;
    }
    article [role="group"] {
        margin-right: 81px !important;
    }
    header[role="banner"] {
        position: fixed !important;
        left: 0 !important;
        top: 0 !important;
        height: 100% !important;
        display: flex !important;
        justify-content: center !important;
        align-items: center !important;
    }
    form[role="search"] > div:first-child {
        background-color: transparent !important;
    }
    h1[role="heading"] {
        padding-top: 4px !important;
    }
    header[role="banner"] nav[role="navigation"]:hover > div {
        backdrop-filter: blur(12px) !important;
        -webkit-backdrop-filter: blur(12px) !important;
    }
    header[role="banner"] nav[role="navigation"]:hover a {
        position: relative !important;
    }
    header[role="banner"] nav[role="navigation"]:hover a::after {
        content: "";
        position: absolute;
        top: 0;
        bottom: 0;
        left: 100%;
        width: 40px;
        background: transparent;
    }
    [data-testid="SideNav_AccountSwitcher_Button"] {
        position: fixed !important;
        bottom: 18px !important;
        left: 1px !important;
    }
    [data-testid="SideNav_NewTweet_Button"] {
        display: none !important;
    }
}
@media (min-width: 1000px) and (max-width: 1264px) {${xPinnedSearchCSS(280)}
}
@media (min-width: 1265px) {${xPinnedSearchCSS(374)}
    [data-testid="sidebarColumn"] div[style*="left: -12px"] {
        left: 0 !important;
    }
    [data-testid="sidebarColumn"] div[style="left: -8px; width: 306px;"] {
        left: 0 !important;
        width: 374px !important;
    }
    [data-testid="sidebarColumn"] [aria-label="Search filters"] {
        visibility: visible !important;
        position: fixed !important;
        top: 12px !important;
        right: 16px !important;
        width: 240px !important;
    }
    [data-testid="sidebarColumn"] [aria-label="Search filters"] > div:first-child {
        display: none !important;
    }
}`;

    // Each entry applies on its hosts and their subdomains only, so an application made for one
    // site never picks up rules written for another. `immersive` is for macOS windows whose
    // buttons overlap the page.
    const siteStyles = [
        {
            // ChatGPT
            hosts: ['chatgpt.com', 'chat.openai.com'],
            immersive: '#app-shell-sidebar > div { padding-top: 24px !important; }',
        },
        {
            // X
            hosts: ['x.com', 'twitter.com'],
            content: xContentCSS,
        },
        {
            // Grok
            hosts: ['grok.com'],
            immersive: `
.flex.w-full.h-full.overflow-hidden { padding-top: 20px !important; }
#grok-app-root [data-sidebar="sidebar"] { padding-top: 24px !important; }`,
        },
        {
            // DeepSeek chat: its class names are hashed by the site's build and change with it.
            hosts: ['chat.deepseek.com'],
            immersive: `
body:not(.rtl) ._7780f2e { margin-left: 84px !important; }
._2be88ba { padding-top: 16px !important; }`,
        },
        {
            // Gemini
            hosts: ['gemini.google.com'],
            immersive: '.side-nav-menu-button { margin-left: 76px !important; }',
        },
        {
            // Notion
            hosts: ['notion.so', 'notion.site'],
            immersive: `
#notion-app .notion-sidebar,
#notion-app .notion-topbar {
    padding-top: 20px !important;
    box-sizing: content-box !important;
}`,
        },
        {
            // Excalidraw
            hosts: ['excalidraw.com'],
            immersive: '.App-menu_top { margin-top: 15px !important; }',
        },
        {
            // YouTube
            hosts: ['youtube.com'],
            content: '#masthead-ad { display: none !important; }',
            immersive: `
ytmusic-nav-bar { padding-top: 20px !important; }
#masthead-container { padding-top: 12px !important; }
#masthead #background { height: 68px !important; }`,
        },
        {
            // Xiaohongshu
            hosts: ['xiaohongshu.com'],
            content: `
.header-container .header-menu,
.side-bar .divider,
.header-container .dropdown-nav {
    display: none !important;
}
.side-bar .user .reds-avatar {
    opacity: 0;
    transition: opacity 0.3s;
}
.side-bar .user .reds-avatar:hover {
    opacity: 1;
}`,
            immersive: `
.header-container .header-logo { padding-top: 10px !important; }
.side-bar .user-info,
.header-container .header-mask {
    padding-top: 20px !important;
}`,
        },
        {
            // WeChat for the web
            hosts: ['wx.qq.com', 'wx2.qq.com'],
            content: `
.download_entry,
.lang,
.copyright {
    display: none !important;
}
.nav_view { top: 164px !important; }`,
            immersive: '.panel .header { padding-top: 30px !important; }',
        },
        {
            // flomo
            hosts: ['flomoapp.com'],
            content: 'footer, .footer { display: none !important; }',
        },
        {
            // Monkeytype
            hosts: ['monkeytype.com'],
            content: '#app > footer { visibility: hidden !important; }',
        },
        {
            // Kimi
            hosts: ['kimi.com', 'kimi.moonshot.cn'],
            content: '.sidebar .sidebar-nav > a:nth-of-type(3) { display: none !important; }',
        },
    ];

    function matchesHost(hostname, host) {
        return hostname === host || hostname.endsWith('.' + host);
    }

    function siteCSS(entries, key) {
        return entries.map((entry) => entry[key] || '').join('\n');
    }

    function injectStyle(css, id) {
        if (typeof quorInternals.injectStyle === 'function') {
            quorInternals.injectStyle(css, id);
            return;
        }
        if (document.getElementById(id) || !document.head) {
            return;
        }
        const style = document.createElement('style');
        style.id = id;
        style.textContent = css;
        document.head.appendChild(style);
    }

    function installStyles() {
        const hostname = location.hostname;
        const matching = siteStyles.filter((entry) =>
            entry.hosts.some((host) => matchesHost(hostname, host)));

        injectStyle(globalContentCSS + '\n' + siteCSS(matching, 'content'), 'quor-content-style');

        const { hasImmersiveHeader } = quorInternals;
        if (typeof hasImmersiveHeader === 'function' && hasImmersiveHeader(window.quorConfig)) {
            // Unlike hasImmersiveHeader, this asks the user agent, which the configuration sets.
            const css = /mac/i.test(navigator.userAgent)
                ? siteCSS(matching, 'immersive') + '\n' + dragBarCSS
                : dragBarCSS;
            injectStyle(css, 'quor-top-padding-style');
        }
    }

    // In place before the first layout: a sheet added once the page has been laid out makes the
    // engine compute the style of every element again. The parser makes the head before it runs
    // any script of the page or yields, and an observer of the document hears of it at that
    // point; DOMContentLoaded is the fallback for a document that never gets one.
    let installed = false;
    let headObserver = null;
    function installOnce() {
        if (installed) return;
        installed = true;
        if (headObserver) headObserver.disconnect();
        installStyles();
    }
    if (document.head) {
        installOnce();
    } else {
        headObserver = new MutationObserver(() => {
            if (document.head) installOnce();
        });
        headObserver.observe(document, { childList: true, subtree: true });
        window.addEventListener('DOMContentLoaded', installOnce);
    }
})();
