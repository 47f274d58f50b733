// The application's own front-end folder holds this one file. This application starts on a web
// URL, so none of its pages loads it; a window of url_type "local" would find it at /cli.js under
// the application's own origin.
