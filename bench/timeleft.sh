#!/usr/bin/env bash
# The batch's "about N min left" against the true time left, at 10 %, 50 %
# and 90 % of a uniform batch (40 jobs of equal input, each job's time within
# 15 % of the others, a small cost per job), on a simulated clock, for three
# draws of the jitter. Goal: within 25 % at 10 %. JOBS changes the batch.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build --target wavelark_etabench >/dev/null
build_dir=${BUILD_DIR:-build}
[[ $build_dir == /* ]] || build_dir=$PWD/$build_dir
bin=$build_dir/bin
for seed in 1 2 3; do
  echo "run $seed (${JOBS:-40} jobs):"
  "$bin/wavelark_etabench" "${JOBS:-40}" "$seed"
done
