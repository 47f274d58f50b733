// A page that runs step after step: it reports each step's value and then waits at /next until
// the test has looked and lets it go on. STEP_SCRIPT defines `step(name, value)` in the page.
export const STEP_SCRIPT = `const step = async (name, value) => {
  quorReport(name, value);
  await fetch('/next?after=' + name);
};`;

// Serves /next on `site`; answers the function that lets the page take its next step.
export function serveSteps(site) {
    const held = [];
    let grants = 0;
    site.serve('/next', (request, response) => {
        if (grants > 0) {
            grants -= 1;
            response.end('go');
        } else {
            held.push(response);
        }
    });
    return () => {
        const response = held.shift();
        if (response) response.end('go');
        else grants += 1;
    };
}
