#!/usr/bin/env bash
# Runs a test program in a network of its own, in which private numbers are this machine's.
#
#   own-network.sh PROGRAM [ARGUMENTS...]
#
# A test that shows that the program makes no connection into the player's network needs a
# listener at such a number, and on a shared machine neither such a listener nor traffic to
# such a number may exist. A fresh network namespace has only its own loopback interface: it
# is brought up and given the numbers below, and a hosts file of the namespace's own names
# the first one "intranet.test". Nothing sent to them leaves the namespace. The program finds
# KGM_OWN_NETWORK=1 in its environment.
#
# Where no namespace can be made (not root, or a container that forbids it), the run counts as
# skipped: it exits with status 77.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 <program> [arguments...]" >&2
    exit 2
fi

numbers=(10.20.30.40 172.16.5.5 192.168.77.1 100.64.1.1 169.254.9.9)
numbers6=(fd00::7)

ip_command=$(PATH="$PATH:/usr/sbin:/sbin" command -v ip) || {
    echo "own-network.sh: no ip command (iproute2); skipped" >&2
    exit 77
}

if ! unshare --net --mount true 2>/dev/null; then
    echo "own-network.sh: no network namespace can be made here; skipped" >&2
    exit 77
fi

hosts=$(mktemp)
trap 'rm -f "$hosts"' EXIT
{
    cat /etc/hosts
    echo "${numbers[0]} intranet.test"
} >"$hosts"

# shellcheck disable=SC2016 # expanded by the inner shell
KGM_OWN_NETWORK=1 unshare --net --mount --propagation private bash -c '
    set -e
    ip=$1 hosts=$2 count=$3
    shift 3
    "$ip" link set lo up
    for ((i = 0; i < count; ++i)); do
        "$ip" address add "$1/32" dev lo
        shift
    done
    count=$1
    shift
    for ((i = 0; i < count; ++i)); do
        "$ip" -6 address add "$1/128" dev lo nodad
        shift
    done
    mount --bind "$hosts" /etc/hosts
    exec "$@"
' own-network "$ip_command" "$hosts" "${#numbers[@]}" "${numbers[@]}" "${#numbers6[@]}" "${numbers6[@]}" "$@"
