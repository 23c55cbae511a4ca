#!/bin/sh
# Runs a host program in a network namespace of its own: only the loopback interface is up and
# the multicast range is routed to it, so a routing open on the default interface ("0.0.0.0")
# joins its group on loopback and nothing leaves this machine. Exits 77 (the test's skip code)
# where no network namespace can be made.
if ! unshare --net true 2>/dev/null; then
  echo "SKIPPED: this program opens routing on the default interface and runs only in a network namespace of its own; unshare --net was refused (it needs root or CAP_SYS_ADMIN)"
  exit 77
fi
exec unshare --net sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo && exec "$@"' sh "$@"
