#!/bin/sh
# Runs a host program in a network namespace of its own: loopback and a pair of virtual Ethernet
# interfaces that only join each other (10.201.0.1/24 on one, the multicast range routed to it)
# are all it has, so a routing open on the default interface ("0.0.0.0") chooses that one and
# nothing leaves this machine.
# Exits 77 (the test's skip code) where no network namespace can be made.
if ! unshare --net true 2>/dev/null; then
  echo "SKIPPED: this program opens routing on the default interface and runs only in a network namespace of its own; unshare --net was refused (it needs root or CAP_SYS_ADMIN)"
  exit 77
fi
exec unshare --net sh -c '
  ip link set lo up &&
  ip link add tarvo0 type veth peer name tarvo1 &&
  ip addr add 10.201.0.1/24 dev tarvo0 &&
  ip link set tarvo1 up &&
  ip link set tarvo0 up &&
  ip route add 224.0.0.0/4 dev tarvo0 &&
  exec "$@"' sh "$@"
