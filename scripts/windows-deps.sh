#!/usr/bin/env bash
# Installs what the Windows cross-build and its tests need from the
# distribution's packages when it is missing: the mingw-w64 compiler with the
# posix thread model (the win32 flavour lacks std::thread and std::mutex),
# wine to run the executables, and the sources of the libraries Debian does
# not ship for mingw (see scripts/windows-sources.sh).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  wine wine64
  googletest libsqlitecpp-dev nlohmann-json3-dev
  dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "windows-deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
