#!/usr/bin/env bash
# Compares the dynamic symbols that a shared library defines with two lists:
#   check-exports.sh NM LIBRARY FUNCTIONS CXX_SYMBOLS [--also NAME] [--without NAME]
# FUNCTIONS lists the C names, CXX_SYMBOLS the C++ symbols demangled, one a line (blank lines
# are ignored). --also adds a name to the expected C names, --without removes one; both only
# serve the check's own tests. Prints every difference and fails when there is one.
set -euo pipefail
export LC_ALL=C
nm=$1 library=$2 functions=$3 cxx_symbols=$4
shift 4
also=() without=()
while [ $# -gt 0 ]; do
  case $1 in
    --also) also+=("$2"); shift 2 ;;
    --without) without+=("$2"); shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

expected_functions() {
  grep -v '^[[:space:]]*$' "$functions" || true
  printf '%s\n' "${also[@]+"${also[@]}"}"
}

# One list compared with what the library defines, as multisets (a constructor or destructor
# has several symbols of the same demangled name); the differences are printed.
compare() {
  local what=$1 expected=$2 actual=$3 missing extra status=0
  missing=$(comm -23 <(printf '%s\n' "$expected" | grep -v '^$' | sort) <(printf '%s\n' "$actual" | grep -v '^$' | sort))
  extra=$(comm -13 <(printf '%s\n' "$expected" | grep -v '^$' | sort) <(printf '%s\n' "$actual" | grep -v '^$' | sort))
  if [ -n "$missing" ]; then
    printf '%s listed but not exported:\n%s\n' "$what" "$missing"
    status=1
  fi
  if [ -n "$extra" ]; then
    printf '%s exported but not listed:\n%s\n' "$what" "$extra"
    status=1
  fi
  return $status
}

defined=$("$nm" -D --defined-only --format=just-symbols "$library")
actual_functions=$(printf '%s\n' "$defined" | grep -v '^_Z' || true)
actual_cxx=$(printf '%s\n' "$defined" | grep '^_Z' | c++filt || true)

expected=$(expected_functions)
for name in "${without[@]+"${without[@]}"}"; do
  expected=$(printf '%s\n' "$expected" | grep -vxF "$name" || true)
done

status=0
compare "C functions" "$expected" "$actual_functions" || status=1
compare "C++ symbols" "$(grep -v '^[[:space:]]*$' "$cxx_symbols" || true)" "$actual_cxx" || status=1
if [ $status -eq 0 ]; then
  echo "$(printf '%s\n' "$actual_functions" | grep -c .) C functions and $(printf '%s\n' "$actual_cxx" | grep -c . || true) C++ symbols exported, as listed"
fi
exit $status
