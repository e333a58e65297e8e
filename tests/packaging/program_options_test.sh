#!/usr/bin/env bash
# --help and --version of every program, without a display: each answers on
# standard output with exit 0 (the client before it needs a window), and all
# three give the same version.
# Usage: program_options_test.sh PROGRAM...
set -uo pipefail
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
versions=()
for program; do
  name=$(basename "$program")
  out=$("$program" --help 2>&1)
  status=$?
  [ $status -eq 0 ] || fail "$name --help exits $status: $out"
  [[ $out == *usage:* && $out == *"$name "* ]] || fail "$name --help gives no usage: $out"
  out=$("$program" --version 2>&1)
  status=$?
  [ $status -eq 0 ] || fail "$name --version exits $status: $out"
  [[ $out =~ ^$name\ [0-9]+\.[0-9]+$ ]] || fail "$name --version says '$out'"
  versions+=("${out##* }")
done
[ "$(printf '%s\n' "${versions[@]}" | sort -u | wc -l)" -eq 1 ] || fail "the versions differ: ${versions[*]}"
[ $failures -eq 0 ] && echo "program options: ok"
exit $((failures > 0))
