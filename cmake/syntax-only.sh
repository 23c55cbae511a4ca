#!/bin/sh
# Compiler launcher of the header check (tests/headers): runs the compile line it is given (an
# outer launcher such as ccache first, if any) with -fsyntax-only, so the unit is parsed and
# checked but no code is generated, and then leaves an empty object where the line names one, so
# that the build tool sees its output. The dependency file is written as usual.
#   syntax-only.sh [launcher] compiler arguments... -o object ...
object=
previous=
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then
    object=$argument
  fi
  previous=$argument
done
"$@" -fsyntax-only || exit
if [ -n "$object" ]; then
  : >"$object"
fi
