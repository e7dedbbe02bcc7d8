#!/bin/sh
# The manual page passes mandoc's checks without a single message.
# Usage: manual_lint_test.sh PAGE
set -u
page=$1

command -v mandoc >/dev/null 2>&1 || { echo "mandoc not installed: skipped"; exit 77; }

messages=$(mandoc -T lint "$page" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$messages" ]; then
    printf '%s\n' "$messages" >&2
    echo "FAIL: mandoc -T lint ended with status $status" >&2
    exit 1
fi
echo "mandoc -T lint: no messages"
