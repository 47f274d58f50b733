// A library preloaded into the application by the end-to-end tests: it writes a line to standard
// error each time the web engine has released a script context. The engine drops the script
// context it keeps for the page's messages by a timer once the context has been idle for some
// seconds; a test waits for that line rather than for a guess of the time.
#include <dlfcn.h>
#include <unistd.h>

using JSGlobalContextRef = const struct OpaqueJSContext*;

extern "C" __attribute__((visibility("default"))) void JSGlobalContextRelease(
    JSGlobalContextRef context) {
    using Release = void (*)(JSGlobalContextRef);
    static const auto real = reinterpret_cast<Release>(dlsym(RTLD_NEXT, "JSGlobalContextRelease"));
    real(context);
    static constexpr char k_line[] = "[watch] script context released\n";
    const ssize_t written = write(STDERR_FILENO, k_line, sizeof k_line - 1);
    (void)written;
}
