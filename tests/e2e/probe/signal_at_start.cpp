// A library preloaded into the application by the end-to-end tests: the application receives
// SIGTERM while it starts up, as it opens the display and before its main loop has ever run (a
// logout that comes as the application is launched), at a point the test names rather than
// guesses.
#include <dlfcn.h>

#include <csignal>

extern "C" __attribute__((visibility("default"))) int gtk_init_check(int* argc, char*** argv) {
    using Init = int (*)(int*, char***);
    static const auto real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "gtk_init_check"));
    std::raise(SIGTERM);
    return real(argc, argv);
}
