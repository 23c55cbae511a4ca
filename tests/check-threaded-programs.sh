#!/usr/bin/env bash
# Checks the programs whose tests carry the ctest label "threaded" (tests/CMakeLists.txt):
#   check-threaded-programs.sh PROGRAMS CTEST TREE [--also NAME FILE]...
# PROGRAMS lists them, "NAME FILE" a line. ctest -L threaded passes over a program that was not
# built (it leaves only an unlabelled NAME_NOT_BUILT entry in the tree) and one whose tests were
# not discovered (it leaves none). This prints every listed program whose file does not exist,
# every built one that no test of TREE with the label runs, and every test of TREE that runs a
# listed program without the label; it fails when there is one, and when the list is empty.
# --also adds a program to the list; it serves the check's own tests.
set -euo pipefail
export LC_ALL=C
programs=$1 ctest=$2 tree=$3
shift 3
also=()
while [ $# -gt 0 ]; do
  case $1 in
    --also) also+=("$2 $3"); shift 3 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

listed=$(grep -v '^[[:space:]]*$' "$programs" || true)
[ ${#also[@]} -eq 0 ] || listed=$(printf '%s\n' "$listed" "${also[@]}")

if [ -z "$listed" ]; then
  echo "no threaded programs listed in $programs"
  exit 1
fi
status=0
# Each listed program as "built NAME FILE" or "missing NAME FILE".
state=$(printf '%s\n' "$listed" | while read -r name file; do
  [ -z "$name" ] || { [ -x "$file" ] && echo "built $name $file" || echo "missing $name $file"; }
done)
missing=$(printf '%s\n' "$state" | sed -n 's/^missing //p')
built=$(printf '%s\n' "$state" | sed -n 's/^built //p')
if [ -n "$missing" ]; then
  printf 'threaded programs not built:\n%s\n' "$missing"
  status=1
fi

# ctest -N -V prints each test's command, then its labels (when it has any), then its name.
# Each test of a listed program without the label is printed as "unlabelled NAME (FILE)", each
# built program that none of the tests with the label runs as "untested NAME FILE".
report=$("$ctest" --test-dir "$tree" -N -V | awk -v files="$(printf '%s\n' "$listed" | awk '{print $2}')" -v built="$built" '
  BEGIN {
    n = split(files, f, "\n"); for (i = 1; i <= n; i++) if (f[i] != "") listed[f[i]] = 1
    m = split(built, b, "\n")
  }
  /^[0-9]+: Test command: / {
    runs = 0
    sub(/^[0-9]+: Test command: /, "")
    for (i = 1; i <= NF; i++) { word = $i; gsub(/"/, "", word); if (word in listed) { runs = 1; program = word } }
    labelled = 0
    next
  }
  /^Labels: / { for (i = 2; i <= NF; i++) if ($i == "threaded") labelled = 1; next }
  /^ *Test +#[0-9]+: / {
    if (runs && labelled) tested[program] = 1
    if (runs && !labelled) { name = $0; sub(/^ *Test +#[0-9]+: /, "", name); print "unlabelled " name " (" program ")" }
    runs = 0
  }
  END { for (i = 1; i <= m; i++) { split(b[i], entry, " "); if (b[i] != "" && !(entry[2] in tested)) print "untested " b[i] } }')
untested=$(printf '%s\n' "$report" | sed -n 's/^untested //p')
if [ -n "$untested" ]; then
  printf 'threaded programs without a test labelled "threaded":\n%s\n' "$untested"
  status=1
fi
unlabelled=$(printf '%s\n' "$report" | sed -n 's/^unlabelled //p')
if [ -n "$unlabelled" ]; then
  printf 'tests of threaded programs without the label "threaded":\n%s\n' "$unlabelled"
  status=1
fi
if [ $status -eq 0 ]; then
  echo "$(printf '%s\n' "$listed" | grep -c .) threaded programs built, their tests labelled"
fi
exit $status
