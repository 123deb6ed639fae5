#!/usr/bin/env bash
# Installs what the Windows cross-build and its tests need from the
# distribution's packages when it is missing: the mingw-w64 compiler with the
# posix thread model (the win32 flavour lacks std::thread and std::mutex),
# wine to run the executables, Xvfb (with xauth for xvfb-run), xdotool and
# ImageMagick for the native windows' tests and pictures, the sources of the
# libraries Debian does not ship for mingw (see scripts/windows-sources.sh;
# SQLite's amalgamation is generated with tclsh), and wixl (of msitools),
# which builds the installer (scripts/windows-msi.sh), with scdoc and groff
# for its text man pages.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  wine wine64
  xvfb xauth xdotool imagemagick
  googletest libsqlitecpp-dev nlohmann-json3-dev
  dpkg-dev tcl msitools wixl scdoc groff-base
)

"$(dirname "$0")/install-missing.sh" windows-deps "${packages[@]}"
