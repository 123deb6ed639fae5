#!/usr/bin/env bash
# Installs every build and test dependency from the distribution's packages
# when it is missing. Quiet when everything is there; runs apt-get update only
# when it has to install something.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  nettle-dev libusb-1.0-0-dev libudev-dev linux-libc-dev
  libumockdev-dev umockdev libglib2.0-dev
  libsqlite3-dev libsqlitecpp-dev nlohmann-json3-dev libpq-dev postgresql openssl
  clang scdoc dpkg-dev desktop-file-utils man-db lintian
  qt6-base-dev fonts-dejavu-core
  python3
)

"$(dirname "$0")/install-missing.sh" deps "${packages[@]}"
