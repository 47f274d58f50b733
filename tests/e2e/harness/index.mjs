// The end-to-end harness: see README.md in this folder.
export { PORT_A, PORT_B, REPORT_SCRIPT, Reports, page, startServer } from './server.mjs';
export { BUILD_DIR, executable, startSession } from './session.mjs';
export { MiB, pss, sampleMemory } from './memory.mjs';
