#!/usr/bin/env bash
# Installs the dependencies, builds the release library build/release/libVexoModuleConfig.so
# with the example hosts and knxnetip-sim, and then shows the whole job on a simulated module:
# examples/module_config reads the module's configuration over KNXnet/IP from knxnetip-sim
# (a tunnelling server on 127.0.0.1 with the maker's module at 1.1.10) and prints it with its
# KNX QR text and QR code. Then the host programs tests/c/host/exit_inside_call.c and
# exit_with_threads_in_calls.c, built against the release library, end processes while other
# threads of theirs are inside calls of it: each must end at once and cleanly. TARVO_RUN_EXAMPLE=0
# builds only; TARVO_WERROR=ON makes the compiler's
# warnings errors, as CI (.ci/run) builds it. The script fails when the build, the read or the
# exit check fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_WERROR="${TARVO_WERROR:-OFF}"
cmake --build "$build" --parallel "$(nproc)"
[ "${TARVO_RUN_EXAMPLE:-1}" != "0" ] || exit 0

# The simulator names its port on its first line; it ends on SIGTERM.
work=$(mktemp -d)
sim_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_sim EXIT
"$build/knxnetip-sim" --device module --address 1.1.10 >"$work/sim.out" &
sim_pid=$!
port=
for _ in $(seq 100); do
  port=$(head -n 1 "$work/sim.out")
  [ -n "$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { echo "build.sh: knxnetip-sim did not start" >&2; exit 1; }
echo "== examples/module_config against knxnetip-sim on 127.0.0.1:$port"
"$build/examples/module_config" "127.0.0.1:$port" 1.1.10 examples/module_config.keys

for host in exit_inside_call exit_with_threads_in_calls; do
  echo "== tests/c/host/$host against the release library"
  "${CC:-cc}" -std=c11 -pedantic -Wall -Wextra -Werror -O2 -Ic/include -Itests/c/host "tests/c/host/$host.c" \
    -o "$work/$host" -L"$build" -lVexoModuleConfig -Wl,-rpath,"$PWD/$build" -pthread
  TARVO_KNXNETIP_SIM="$PWD/$build/knxnetip-sim" "$work/$host"
done
