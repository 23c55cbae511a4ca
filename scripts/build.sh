#!/usr/bin/env bash
# Installs the dependencies and builds the release library: build/release/libVexoModuleConfig.so
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --parallel "$(nproc)"
