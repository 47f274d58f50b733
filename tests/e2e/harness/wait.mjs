// Waiting in end-to-end tests: waitFor (tests/support/wait.mjs) for what cannot report itself,
// such as a window's map state; sleep only for a pause that a rule of the product imposes (the
// activation shortcut's debounce), never to let something happen.
export { waitFor } from '../../support/wait.mjs';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The value of the report named `name` from a running application; when it does not come, the
// error tells whether the application is still running and what it wrote.
export async function reportOf(reports, app, name, timeout) {
    try {
        return (await reports.wait(name, { timeout })).value;
    } catch (error) {
        const exit = app.child.exitCode ?? app.child.signalCode ?? 'still running';
        error.message += `\napplication: ${exit}\nstderr:\n${app.stderr.join('\n')}`;
        throw error;
    }
}
