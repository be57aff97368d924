#!/usr/bin/env bash
# The program's own optimised build must stay warning-free too (GCC warns differently at -O3).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build.sh
