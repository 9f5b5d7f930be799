#!/usr/bin/env bash
# The Win32 backend's own tests (framelark_win32_tests.exe, from tests/win32)
# inside a Wine session: real windows, real mouse, real screen pixels.
#
#   tests/wine/win32_backend.sh [GTEST_FILTER [gtest arguments...]]
#
# ctest runs it once per case inside the run's session. By hand, with
# FL_WIN32_DIR set to a cross build (see harness.sh), it starts and stops a
# session of its own and runs the cases FILTER names, or all of them; allow
# for all of them with FL_TEST_TIMEOUT=300.
set -u -o pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
filter=${1:-*}
[ $# -gt 0 ] && shift
suite=${filter%%.*}
FL_TEST=win32_${suite//[^A-Za-z0-9_]/_}
fl_test_begin

exe=$FL_WIN32_DIR/tests/win32/framelark_win32_tests.exe
[ -f "$exe" ] || fl_fatal "no $exe: build the cross build first"
(cd "$(dirname "$exe")" &&
  timeout $((FL_TEST_TIMEOUT - 20)) "$FL_WINE" "$exe" --gtest_filter="$filter" --gtest_color=no "$@") \
  >"$FL_ARTEFACTS/gtest.txt" 2>&1
code=$?
cat "$FL_ARTEFACTS/gtest.txt" >&2
fl_check_eq "backend tests $filter pass" 0 "$code"
fl_check "some test ran" grep -q '^\[  PASSED  \] [1-9]' "$FL_ARTEFACTS/gtest.txt"
fl_finish
