#!/bin/sh
# own_network.sh COMMAND [ARG...]: runs COMMAND in a network namespace of its own, with nothing but
# a loopback interface. The test variants' documents name their sites at fixed ports on 127.0.0.1
# (the start URL is compiled into the application), so every end-to-end test file runs in its own
# namespace: its ports are always free, and several files and several test runs share a machine.
# As root the namespace is made directly; otherwise inside a user namespace where the caller is
# root, which Debian's kernel allows by default.
set -eu
if [ "$(id -u)" -eq 0 ]; then
    namespaces="--net"
else
    namespaces="--user --map-root-user --net"
fi
# shellcheck disable=SC2086 # the options are words on purpose
exec unshare $namespaces sh -c 'ip link set lo up && exec "$@"' own_network.sh "$@"
