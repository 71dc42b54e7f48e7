#!/usr/bin/env bash
# Installs what is needed, builds in Release and starts Renovo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release
exec build/bin/renovo "$@"
