// In-page notices raised by native code: quorToast("text") or quorToast("text", "command").
// A notice with a command runs it through the shell's page API on every click.
document.addEventListener('DOMContentLoaded', () => {
  const VISIBLE_MS = 3000;
  const VISIBLE_WITH_ACTION_MS = 6000;
  const FADE_MS = 500;
  const BOTTOM_PX = 24;
  // A toast's height and the gap above it.
  const STACK_STEP_PX = 40;
  // The toasts on screen, oldest first. The newest takes the bottom spot and lifts the others: a
  // fast download's start and success notices would otherwise cover each other.
  const shown = [];
  const layOut = () => shown.forEach((toast, index) => {
    toast.style.bottom = `${BOTTOM_PX + (shown.length - 1 - index) * STACK_STEP_PX}px`;
  });

  window.quorToast = function (msg, action) {
    const toast = document.createElement('div');
    toast.innerHTML = msg;
    toast.style.cssText = [
      'position: fixed',
      'bottom: 24px',
      'right: 28px',
      'height: 32px',
      'line-height: 32px',
      'min-width: 80px',
      'max-width: 60%',
      'padding: 0 12px',
      'color: rgb(255, 255, 255)',
      'font-size: 13px',
      'text-align: center',
      'background: rgba(0, 0, 0, .8)',
      'border-radius: 8px',
      'z-index: 999999',
    ].join('; ');

    if (action) {
      toast.style.cursor = 'pointer';
      toast.addEventListener('click', () => {
        // Looked up at click time: the page API may arrive after the toast was raised.
        const shell = window.quorShell;
        if (!shell || typeof shell.invoke !== 'function') return;
        Promise.resolve()
          .then(() => shell.invoke(action))
          .catch(() => {});
      });
    }

    document.body.appendChild(toast);
    shown.push(toast);
    layOut();

    setTimeout(() => {
      toast.style.transition = 'transform .5s ease-in, opacity .5s ease-in';
      toast.style.opacity = '0';
      setTimeout(() => {
        toast.remove();
        shown.splice(shown.indexOf(toast), 1);
        layOut();
      }, FADE_MS);
    }, action ? VISIBLE_WITH_ACTION_MS : VISIBLE_MS);
  };
});
