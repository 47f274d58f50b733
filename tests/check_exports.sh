#!/bin/sh
# check_exports.sh EXECUTABLE...: fails when an executable offers a symbol of its own to the
# libraries it loads. What may stay in its dynamic table are the copies the linker makes of
# system libraries' data (copy relocations, such as stderr or a libstdc++ vtable), each named
# with its library's symbol version, and, in a sanitizer build, the sanitizer runtime's own
# entry points, which the runtime linked into the program must offer; anything else unversioned
# is the program's own.
set -eu
status=0
for executable in "$@"; do
    own=$(nm --dynamic --defined-only "$executable" |
        awk '$3 !~ /@/ && $3 !~ /^__(asan|lsan|ubsan|sanitizer)_/ { print $3 }')
    if [ -n "$own" ]; then
        count=$(printf '%s\n' "$own" | wc -l)
        echo "$executable exports $count symbols of its own, for example:"
        printf '%s\n' "$own" | head -n 20 | c++filt | sed 's/^/    /'
        status=1
    fi
done
exit "$status"
