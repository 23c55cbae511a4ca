#!/usr/bin/env bash
# Compiler launcher of the source check (tests/sources) on a precompiled header, with clang:
#   alone-check.sh scan-deps compiler [launcher] compiler arguments...
# The unit of a source is to be checked as the source alone, without the precompiled header. The
# header is only a shortcut for the headers it holds: when clang-scan-deps finds every file that
# the header was made of among the files that the source includes itself (the source alone, the
# header's arguments taken out), the source is parsed on the header; otherwise it is parsed
# without it, as it stands. Either way with -fsyntax-only, and an empty object is left where the
# line names one. The line that makes the precompiled header runs as it is, and keeps the list of
# the header's files beside it (<header>.pch.files).
set -u
scan=$1
compiler=$2
shift 2
args=("$@")
object=
pch=
source=
build_pch=0
alone=()
for ((i = 0; i < ${#args[@]}; i++)); do
  a=${args[i]}
  case $a in
  -o) object=${args[i + 1]} ;;
  -c) source=${args[i + 1]} ;;
  esac
  # The line that makes the header: scanned as a unit that includes it.
  if [ "$a" = "-Xclang" ] && [ "${args[i + 1]:-}" = "-emit-pch" ]; then
    build_pch=1
    i=$((i + 1))
    continue
  fi
  if [ "$a" = "c++-header" ]; then
    alone+=(c++)
    continue
  fi
  # The header's arguments: -Xclang -include-pch -Xclang <pch> -Xclang -include -Xclang <hxx>.
  if [ "$a" = "-Xclang" ] && [ "${args[i + 1]:-}" = "-include-pch" ]; then
    pch=${args[i + 3]}
    i=$((i + 7))
    continue
  fi
  alone+=("$a")
done

# files_of file arguments...: every file that the unit of the file with these arguments (the
# compiler onwards) includes, by clang-scan-deps on a database of that one unit, one a line.
quoted=
quote() {
  quoted=${1//\\/\\\\}
  quoted="\"${quoted//\"/\\\"}\""
}
files_of() {
  local file=$1 line a database status
  shift
  quote "$PWD"
  line="[{\"directory\": $quoted, "
  quote "$file"
  line+="\"file\": $quoted, \"arguments\": ["
  for a in "$@"; do
    quote "$a"
    line+="$quoted, "
  done
  database=$(mktemp)
  printf '%s]}]\n' "${line%, }" >"$database"
  "$scan" -compilation-database="$database" >"$database.d" 2>/dev/null
  status=$?
  [ $status = 0 ] && sed -e 's/\\$//' -e 's/^[^:]*: *//' "$database.d" | tr ' ' '\n' | sed '/^$/d' |
    xargs realpath -m -s | grep -v 'cmake_pch\.hxx' | sort -u
  rm -f "$database" "$database.d"
  return $status
}
compiler_onwards() {
  local i
  for ((i = 0; i < ${#alone[@]}; i++)); do
    if [ "${alone[i]}" = "$compiler" ]; then
      printf '%s\0' "${alone[@]:i}"
      return
    fi
  done
  printf '%s\0' "${alone[@]}"
}
mapfile -d '' unit < <(compiler_onwards)

if [ "$build_pch" = 1 ]; then
  "$@" || exit
  files_of "$source" "${unit[@]}" >"$object.files.tmp" && mv "$object.files.tmp" "$object.files"
  exit
fi

on_header=0
if [ -n "$pch" ] && [ -s "$pch.files" ] && own=$(files_of "$source" "${unit[@]}"); then
  [ -z "$(comm -23 "$pch.files" <(printf '%s\n' "$own") | head -1)" ] && on_header=1
fi

if [ "$on_header" = 1 ]; then
  "$@" -fsyntax-only || exit
else
  "${alone[@]}" -fsyntax-only || exit
fi
if [ -n "$object" ]; then
  : >"$object"
fi
