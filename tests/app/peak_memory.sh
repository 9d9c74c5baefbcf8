#!/usr/bin/env bash
# Checks that a run's memory does not grow with its length: the peak resident
# memory of a headless 200000-frame run may exceed that of a 2000-frame run by
# no more than a small margin for noise. A run that kept 8 bytes per frame
# would need about 1.6 MB more.
#
#   bash tests/app/peak_memory.sh [PROGRAM]
#
# PROGRAM defaults to an optimised build in build/release (as scripts/run
# makes). Every frame sleeps 1 ms, so the long run takes some four minutes;
# under the sanitizers it takes much longer, which is why this is not part of
# the test suite.
set -euo pipefail
cd "$(dirname "$0")/../.."

short_frames=2000
long_frames=200000
margin_kib=256

if [[ ! -x /usr/bin/time ]]; then
  echo "peak_memory: needs /usr/bin/time (Debian package 'time')" >&2
  exit 2
fi

program=${1:-}
if [[ -z "$program" ]]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRIZOR_TESTS=OFF >/dev/null
  cmake --build build/release --target collision
  program=build/release/collision
fi

measurement=$(mktemp)
trap 'rm -f "$measurement"' EXIT

# The peak resident memory, in KiB, of a headless sweep of $1 frames.
peak_kib() {
  RIZOR=null /usr/bin/time -f %M -o "$measurement" "$program" --path sweep --fixed-clock --frames "$1" >/dev/null
  tail -n 1 "$measurement"
}

short=$(peak_kib "$short_frames")
long=$(peak_kib "$long_frames")
echo "peak resident memory: $short KiB for $short_frames frames, $long KiB for $long_frames frames"
if (( long > short + margin_kib )); then
  echo "peak_memory: the long run needs $((long - short)) KiB more (allowed: $margin_kib)" >&2
  exit 1
fi
echo "peak_memory: the same within $margin_kib KiB"
