#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (unit, database, end to end),
# then the unit tests again in the address- and thread-sanitizer builds.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
bash scripts/install-deps.sh
bash scripts/web-deps.sh

# The benchmarks are not part of the test build (scripts/build.sh build -DLMR_BUILD_BENCH=ON for them).
# Line tables only: backtraces keep their lines, and the build compiles a third less.
LINE_TABLES=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
bash scripts/build.sh build -DLMR_BUILD_BENCH=OFF "${LINE_TABLES[@]}"
stamp() { echo "== $1 at $(date -u +%H:%M:%S); CPU so far (user system: this shell, then its children):"; times; }
stamp "build done"

# The sanitizer builds of what the unit tests need run beside the tests at the lowest priority:
# the tests mostly wait on databases, browsers and services, and keep the processor when they need it.
SANITIZE=0
[[ "${LMR_SKIP_SANITIZE:-0}" != 1 ]] && SANITIZE=1
ASAN_PID=
if [[ $SANITIZE == 1 ]]; then
  (LMR_BUILD_TARGET=lmr_unit_tests nice -n 19 bash scripts/build.sh build-asan -DLMR_SANITIZE=ON \
    -DLMR_BUILD_BENCH=OFF &&
    LMR_BUILD_TARGET=lmr_unit_tests nice -n 19 bash scripts/build.sh build-tsan -DLMR_SANITIZE_THREAD=ON \
      -DLMR_BUILD_BENCH=OFF) >"$ROOT/build/sanitizer-build.log" 2>&1 &
  ASAN_PID=$!
fi

PGDIR=$(mktemp -d /tmp/lmr-pg.XXXXXX)
cleanup() {
  [[ -n "$ASAN_PID" ]] && kill "$ASAN_PID" 2>/dev/null
  bash "$ROOT/scripts/pg-throwaway.sh" stop "$PGDIR"
}
trap cleanup EXIT
eval "$(bash scripts/pg-throwaway.sh start "$PGDIR")"
export PGHOST PGPORT PGUSER PGPASSWORD PGDATABASE
echo "Throwaway PostgreSQL on $PGHOST:$PGPORT"

status=0
(cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=1
stamp "tests done"

if [[ $SANITIZE == 1 ]]; then
  asan_status=0
  wait "$ASAN_PID" || asan_status=$?
  ASAN_PID=
  cat "$ROOT/build/sanitizer-build.log"
  if [[ $asan_status != 0 ]]; then
    echo "sanitizer build failed ($asan_status)"
    exit 1
  fi
  stamp "sanitizer build done"
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -L unit) || status=1
  stamp "sanitizer tests done"
  # Data races: the same tests on the thread-sanitizer build (fixed address layout, as it needs).
  (cd build-tsan && TSAN_OPTIONS="suppressions=$ROOT/scripts/tsan.supp" setarch -R \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -L unit) || status=1
  stamp "thread-sanitizer tests done"
fi
exit $status
