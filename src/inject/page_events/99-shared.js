// What page_events hands on: hasImmersiveHeader to site_styles, and the functions and state that
// the page-test tier drives directly (the set-up's state through a getter, since the set-up
// replaces it).
Object.assign(quorInternals, {
    hasImmersiveHeader,
    handleFrameKey,
    openAuthNavigation,
    handleExternalLink,
    isDescendantFrame,
    pendingFrameLinks,
    downloadFile,
    getFilenameFromUrl,
    isChineseLanguage,
    isDownloadableFile,
    ALL_DOWNLOADABLE_EXTENSIONS,
    PREVIEWABLE_MEDIA_EXTENSIONS,
});
Object.defineProperty(quorInternals, 'pageSetup', { get: () => quorPageSetup, configurable: true });
