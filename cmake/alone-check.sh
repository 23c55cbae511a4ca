#!/usr/bin/env bash
# Compiler launcher of the source check (tests/sources) on a precompiled header, with clang:
#   alone-check.sh scan-deps compiler [launcher] compiler arguments...
# The unit of a source is to be checked as the source alone, without the precompiled header. The
# header is only a shortcut for the headers it holds, and it comes before the source's first line,
# so it is taken only where that changes nothing: where the source's leading includes (its lines up
# to the first one that is neither an include, a #pragma once, a comment nor blank) bring in every
# file that the header was made of, as clang-scan-deps finds them for those lines alone (the
# header's arguments taken out). Then no line of the source's own is parsed before every name of the
# header is declared alone as well, and each header that those includes reach stands on its own (the
# library's by the header check, the tests' by this check's units of them), so it means there what
# it means after the precompiled header. Such a source is parsed on the header; every other one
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

# leading_includes source: the source's lines up to the first that is not an include of a named
# file, a #pragma once, a comment or blank (comments taken out before the line is judged; a line
# that a backslash continues ends them as well).
leading_includes() {
  awk '
    /\\\r?$/ { exit }
    {
      line = $0
      text = ""
      while (line != "") {
        if (comment) {
          end = index(line, "*/")
          if (!end) break
          line = substr(line, end + 2)
          comment = 0
          continue
        }
        block = index(line, "/*")
        rest = index(line, "//")
        if (rest && (!block || rest < block)) {
          text = text substr(line, 1, rest - 1)
          break
        }
        if (!block) {
          text = text line
          break
        }
        text = text substr(line, 1, block - 1) " "
        line = substr(line, block + 2)
        comment = 1
      }
      if (text ~ /^[ \t\r]*$/ ||
          text ~ /^[ \t]*#[ \t]*include[ \t]*(<[^>]*>|"[^"]*")[ \t\r]*$/ ||
          text ~ /^[ \t]*#[ \t]*pragma[ \t]+once[ \t\r]*$/) {
        print
        next
      }
      exit
    }' "$1"
}

# The leading includes are scanned as a file of their own in a folder of its own, which finds
# the source's neighbours as the source does: its folder is the first of the quoted includes'.
on_header=0
if [ -n "$pch" ] && [ -s "$pch.files" ] && [ -n "$source" ] && lead=$(mktemp -d); then
  trap 'rm -rf "$lead"' EXIT
  leading=$lead/${source##*/}
  if leading_includes "$source" >"$leading"; then
    scanned=("${unit[0]}" -iquote "$(dirname "$source")")
    for a in "${unit[@]:1}"; do
      if [ "$a" = "$source" ]; then
        scanned+=("$leading")
      else
        scanned+=("$a")
      fi
    done
    if own=$(files_of "$leading" "${scanned[@]}"); then
      [ -z "$(comm -23 "$pch.files" <(printf '%s\n' "$own") | head -1)" ] && on_header=1
    fi
  fi
fi

if [ "$on_header" = 1 ]; then
  "$@" -fsyntax-only || exit
else
  "${alone[@]}" -fsyntax-only || exit
fi
if [ -n "$object" ]; then
  : >"$object"
fi
