#!/usr/bin/env bash
# Measures what CI costs from nothing: clones the given commit (default HEAD) of this repository
# into a fresh folder, gives ccache an empty cache of its own, and runs `CI=true bash .ci/run`
# there under /usr/bin/time -v. Prints the wall time and the processor time (user + system) of
# the whole run and of each phase: every cmake and ctest call is timed by a stand-in on PATH,
# and the fuzzing run is what remains. The compile and link steps of each build tree are then
# summed from its .ninja_log by kind (library units, header check, source check, test units,
# links, ...).
#
#   scripts/ci-cost.sh                      # HEAD, all cores
#   taskset -c 0,1 scripts/ci-cost.sh       # HEAD on two cores (nproc then says 2)
#   scripts/ci-cost.sh <commit>             # another commit
#
# The clone and its build trees stay in the folder printed at the end (TARVO_COST_DIR sets it).
set -euo pipefail
[ -x /usr/bin/time ] || { apt-get update -qq && apt-get install -y -qq --no-install-recommends time; }
repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse "${1:-HEAD}")
work=${TARVO_COST_DIR:-$(mktemp -d /tmp/ci-cost.XXXXXX)}
mkdir -p "$work"
clone=$work/clone
git clone -q --no-checkout "$repo" "$clone"
git -C "$clone" checkout -q "$commit"

export CCACHE_DIR=$work/ccache
mkdir -p "$CCACHE_DIR"
phases=$work/phases.log
: >"$phases"
shims=$work/shims
mkdir -p "$shims"
for tool in cmake ctest; do
  real=$(command -v $tool)
  cat >"$shims/$tool" <<EOF
#!/usr/bin/env bash
exec /usr/bin/time -a -o "$phases" -f "%e %U %S $tool \$*" "$real" "\$@"
EOF
  chmod +x "$shims/$tool"
done

echo "commit $commit, $(nproc) cores, cache $CCACHE_DIR, log $work/ci.log"
status=0
(cd "$clone" && PATH=$shims:$PATH CI=true /usr/bin/time -v -o "$work/time.txt" bash .ci/run) >"$work/ci.log" 2>&1 || status=$?
tail -n 20 "$work/ci.log"

python3 - "$work" "$clone" <<'EOF'
import os, re, sys
work, clone = sys.argv[1], sys.argv[2]
tv = open(os.path.join(work, "time.txt")).read()
def field(name):
    return re.search(re.escape(name) + r": (.*)", tv).group(1).strip()
user, system = float(field("User time (seconds)")), float(field("System time (seconds)"))
wall = field("Elapsed (wall clock) time (h:mm:ss or m:ss)")
print(f"\nwhole run: wall {wall}, processor {(user + system) / 60:.1f} min (user {user / 60:.1f}, system {system / 60:.1f})")

rows, summed = [], 0.0
for line in open(os.path.join(work, "phases.log")):
    m = re.match(r"([\d.]+) ([\d.]+) ([\d.]+) (.*)", line.strip())
    if not m:
        continue
    e, u, s, what = float(m[1]), float(m[2]), float(m[3]), m[4]
    tree = re.search(r"(build/[\w-]+)", what)
    tree = tree[1] if tree else "?"
    if what.startswith("ctest"):
        kind = "tests"
    elif "--build" in what:
        kind = "build"
    else:
        kind = "configure"
    rows.append((f"{kind} {tree}", e, u + s))
    summed += u + s
merged = {}
for name, e, cpu in rows:
    a = merged.setdefault(name, [0.0, 0.0])
    a[0] += e; a[1] += cpu
print(f"\n{'phase':<28} {'wall s':>8} {'cpu min':>8}")
for name, (e, cpu) in merged.items():
    print(f"{name:<28} {e:8.0f} {cpu / 60:8.1f}")
print(f"{'rest (deps, fuzzing run)':<28} {'':>8} {(user + system - summed) / 60:8.1f}")

def kind(out):
    if not out.endswith(".o"):
        return "links and other steps"
    if "/tests/headers/" in out or out.startswith("tests/headers/"):
        return "header check units"
    if "/tests/sources/" in out or out.startswith("tests/sources/"):
        return "source check units"
    if "tarvo_objects.dir" in out:
        return "library units"
    if "tarvo_simulation.dir" in out or "tarvo_test_support.dir" in out:
        return "test support units"
    if out.startswith("fuzz/"):
        return "fuzz and replay units"
    if out.startswith("tests/"):
        return "test program units"
    return "other units"
print(f"\nstep time summed from .ninja_log (seconds; a step's wall time, about its processor time)")
for tree in sorted(os.listdir(os.path.join(clone, "build"))):
    log = os.path.join(clone, "build", tree, ".ninja_log")
    if not os.path.exists(log):
        continue
    last = {}
    for line in open(log):
        p = line.rstrip("\n").split("\t")
        if len(p) == 5 and p[0].isdigit():
            last[p[3]] = (int(p[1]) - int(p[0])) / 1000.0
    sums, counts = {}, {}
    for out, t in last.items():
        k = kind(out)
        sums[k] = sums.get(k, 0) + t
        counts[k] = counts.get(k, 0) + 1
    total = sum(sums.values())
    print(f"  build/{tree}: {total:.0f} s")
    for k in sorted(sums, key=lambda k: -sums[k]):
        print(f"    {k:<24} {sums[k]:8.0f} s  {counts[k]:5d} steps")
EOF
echo "folder: $work"
exit $status
