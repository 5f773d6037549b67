#!/usr/bin/env bash
# Runs the fuzz targets of the build directory $1 for $2 seconds (default
# 60), all at once, in several processes each, from the committed seeds.
# New inputs go to a scratch corpus in the build directory, never into the
# seeds. A finding (a crash, a sanitizer report, a failed check, a leak, an
# input that runs longer than 5 s or needs more than 2 GB) is saved there as
# crash-*, leak-*, timeout-* or oom-* and fails the run.
set -euo pipefail
build=$(cd "${1:?usage: fuzz/run.sh BUILD-DIR [SECONDS]}" && pwd)
seconds=${2:-60}
seeds=$(cd "$(dirname "$0")/corpus" && pwd)

targets=(listinput dialog facelists)
jobs=(2 6 2)  # the dialog is slower per input and has more to cover
pids=()
for k in "${!targets[@]}"; do
  target=${targets[$k]}
  work="$build/fuzz-$target"
  rm -f "$work"/fuzz-*.log
  mkdir -p "$work/corpus"
  (cd "$work" && exec "$build/${target}_fuzz" corpus "$seeds/$target" \
    -jobs="${jobs[$k]}" -workers="${jobs[$k]}" \
    -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
    -artifact_prefix="$work/" >"$work/log" 2>&1) &
  pids+=($!)
done

status=0
for k in "${!targets[@]}"; do
  target=${targets[$k]}
  work="$build/fuzz-$target"
  if wait "${pids[$k]}" && ! ls "$work" | grep -qE '^(crash|leak|timeout|oom)-'
  then
    runs=$(cat "$work"/fuzz-*.log | sed -n 's/^#\([0-9]*\)\tDONE.*/\1/p' |
           awk '{s += $1} END {print s + 0}')
    echo "fuzz $target: $runs inputs in $seconds s, no finding"
  else
    echo "fuzz $target: FINDING" >&2
    ls "$work" | grep -E '^(crash|leak|timeout|oom)-' >&2 || true
    # The report of the first process that found something.
    for log in "$work"/fuzz-*.log; do
      if grep -qE '^==[0-9]+==|^fuzz finding|^SUMMARY' "$log"; then
        grep -vE '^(INFO|#[0-9]+)' "$log" | head -n 60 >&2
        break
      fi
    done
    status=1
  fi
done
exit $status
