#!/usr/bin/env bash
# Installs what building and running need (not the tests' tools), builds and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build runtime
scripts/build.sh
exec build/pixmoth-mirror "$@"
