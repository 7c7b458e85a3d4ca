#!/bin/sh
# Runs one test process in a fresh temporary directory of its own (its working
# directory, TMPDIR and GoogleTest's TEST_TMPDIR), so test cases that ctest
# runs side by side never share a scratch file, and removes it afterwards.
dir=$(mktemp -d "${TMPDIR:-/tmp}/tessellan-test.XXXXXX") || exit 1
cd "$dir" || exit 1
TEST_TMPDIR="$dir/" TMPDIR="$dir" "$@"
status=$?
cd / && rm -rf "$dir"
exit $status
