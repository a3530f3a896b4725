#!/usr/bin/env bash
# Installs, through apt-get, the Debian packages that building and testing
# TALSIFT needs and this machine lacks. Installs nothing when all are there.
set -euo pipefail

needed=(cmake make g++ libgtest-dev faketime libjsoncpp-dev)
source "$(dirname "$0")/install-missing.sh"
install_missing "${needed[@]}"
