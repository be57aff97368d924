#!/usr/bin/env bash
# Checks the sample statements and their generator (determinism, ground truth, what poppler reads).
set -euo pipefail
cd "$(dirname "$0")/../.."
/usr/bin/python3 tools/samples/test_generator.py
