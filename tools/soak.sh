#!/usr/bin/env bash
# The soak: the operator's whole good run repeated in one process on the
# simulated device under AddressSanitizer (50 runs, or as many as fit in the
# minutes), then once under ThreadSanitizer.  Passes when every run ends well
# with the first run's results, which are a good unit's (no test failed,
# inconclusive or still testing), the ThreadSanitizer run with the same, the
# sanitizers report nothing, and the memory after the first run stays flat:
# the heap in use, fitted to a line over the runs after the first, grows less
# than 1 MB over them, and the threads stay as many.  The resident size's fit
# is printed beside it: the sanitizer's allocator keeps what was freed mapped
# in caches of its own, which fill over the first few runs whatever the
# program does.
#
#   tools/soak.sh [script (sim/scripts/production-run.script)] [runs (50)] [minutes (10)]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
script=${1:-$root/sim/scripts/production-run.script}
runs=${2:-50}
minutes=${3:-10}
out=$(mktemp -d /tmp/vx-soak-XXXXXX)

# A small quarantine, filled in the first run, so that the memory the
# sanitizer holds back for catching late uses does not look like growth.
echo "== AddressSanitizer: $runs runs or $minutes minutes, pictures in $out/asan"
ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} VX_PRESET=asan \
  "$root/tools/run.sh" "$out/asan" --script "$script" --repeat "$runs" --minutes "$minutes" > "$out/asan.log" 2>&1 \
  || { tail -40 "$out/asan.log"; echo "soak: the AddressSanitizer run failed"; exit 1; }

# A good unit's run asserts nothing.
assertions() {
  if grep -q "Assertion failure" "$1"; then
    grep "Assertion failure" "$1" | sort | uniq -c | sort -rn | head -20
    echo "soak: the run printed assertions"
    exit 1
  fi
}
assertions "$out/asan.log"

# A good unit's results table (results.txt beside the pictures): every test
# passed or untested.  A run whose test failed still ends with status 0.
good_results() {
  local table=$1 run=$2
  if [ ! -s "$table" ]; then
    echo "soak: the $run run left no results table ($table)"
    exit 1
  fi
  if grep -Ev ' (passed|untested)$' "$table" | grep -q .; then
    grep -Ev ' (passed|untested)$' "$table" | head -20
    echo "soak: the $run run's results are not a good unit's ($table)"
    exit 1
  fi
}
# sim_app has checked every run's results against the first run's.
good_results "$out/asan/results.txt" AddressSanitizer

grep -o "run [0-9]* of [0-9]*: resident [0-9]* kB, heap in use [0-9]* kB, [0-9]* threads" "$out/asan.log" \
  | awk '{ run = $2; rss[run] = $6; heap[run] = $11; threads[run] = $13; n = run }
    END {
      if (n < 3) { print "soak: " n " runs are too few to see growth"; exit 1 }
      print "soak: " n " runs; after the first: resident " rss[1] " kB, heap in use " heap[1] " kB, " threads[1] " threads"
      bad = 0
      for (k = 1; k <= 2; ++k) {
        sx = sy = sxx = sxy = 0; m = 0; lo = hi = -1
        for (i = 2; i <= n; ++i) {
          y = (k == 1 ? rss[i] : heap[i]); x = i; ++m
          sx += x; sy += y; sxx += x * x; sxy += x * y
          if (lo < 0 || y < lo) lo = y; if (hi < 0 || y > hi) hi = y
        }
        rise = (m * sxy - sx * sy) / (m * sxx - sx * sx) * (n - 2)
        printf "soak: %s over runs 2 to %d: %d to %d kB, fitted growth %.0f kB\n", (k == 1 ? "resident" : "heap in use"), n, lo, hi, rise
        if (k == 2 && rise >= 1024) bad = 1
      }
      for (i = 2; i <= n; ++i)
        if (threads[i] != threads[1]) { print "soak: run " i " ends with " threads[i] " threads"; bad = 1 }
      exit bad
    }' || { echo "soak: the memory grows"; exit 1; }

echo "== ThreadSanitizer: one run, pictures in $out/tsan"
VX_PRESET=tsan "$root/tools/run.sh" "$out/tsan" --script "$script" > "$out/tsan.log" 2>&1 \
  || { tail -40 "$out/tsan.log"; echo "soak: the ThreadSanitizer run failed"; exit 1; }
assertions "$out/tsan.log"
if grep -q "WARNING: ThreadSanitizer" "$out/tsan.log"; then
  grep -A20 "WARNING: ThreadSanitizer" "$out/tsan.log" | head -60
  echo "soak: ThreadSanitizer reported"
  exit 1
fi
good_results "$out/tsan/results.txt" ThreadSanitizer
if ! cmp -s "$out/asan/results.txt" "$out/tsan/results.txt"; then
  diff "$out/asan/results.txt" "$out/tsan/results.txt" | head -40 || true
  echo "soak: the ThreadSanitizer run's results differ from the AddressSanitizer runs'"
  exit 1
fi
echo "soak: passed (logs in $out)"
