// The end-to-end harness: see README.md in this folder.
export { PORT_A, PORT_B, REPORT_SCRIPT, Reports, page, startServer } from './server.mjs';
export { BUILD_DIR, executable, startSession } from './session.mjs';
export { MiB, SANITIZED, pss, sampleMemory } from './memory.mjs';
export { reportOf, sleep, waitFor } from './wait.mjs';
export { STEP_SCRIPT, serveSteps } from './steps.mjs';
export { siteAndSessions } from './fixture.mjs';
export { busCall, busConnectionsOf, waitForBusName } from './bus.mjs';
export { startTrayHost } from './tray_host.mjs';
export { registerHandler } from './handlers.mjs';
