#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (unit, database, end to end),
# then the unit tests again in the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
bash scripts/install-deps.sh
bash scripts/web-deps.sh

# The benchmarks are not part of the test build (scripts/build.sh build -DLMR_BUILD_BENCH=ON for them).
bash scripts/build.sh build -DLMR_BUILD_BENCH=OFF
stamp() { echo "== $1 at $(date -u +%H:%M:%S); CPU so far (user system: this shell, then its children):"; times; }
stamp "build done"
PGDIR=$(mktemp -d /tmp/lmr-pg.XXXXXX)
cleanup() { bash "$ROOT/scripts/pg-throwaway.sh" stop "$PGDIR"; }
trap cleanup EXIT
eval "$(bash scripts/pg-throwaway.sh start "$PGDIR")"
export PGHOST PGPORT PGUSER PGPASSWORD PGDATABASE
echo "Throwaway PostgreSQL on $PGHOST:$PGPORT"

status=0
(cd build && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=1
stamp "tests done"

if [[ "${LMR_SKIP_SANITIZE:-0}" != 1 ]]; then
  # Only what the unit tests need.
  LMR_BUILD_TARGET=lmr_unit_tests bash scripts/build.sh build-asan -DLMR_SANITIZE=ON -DLMR_BUILD_BENCH=OFF
  stamp "sanitizer build done"
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -L unit) || status=1
  stamp "sanitizer tests done"
fi
exit $status
