#!/usr/bin/env bash
# Fetches, from the distribution's source packages, the libraries that it
# does not ship built for mingw, and prepares them in OUT (default
# build-windows/third_party):
#   OUT/sqlite/sqlite3.c, sqlite3.h   the amalgamation, generated from sqlite3
#   OUT/sqlitecpp/                    SQLiteCpp's sources (sqlitecpp)
#   OUT/nettle/                       nettle cross-built (AES-192, SHA-256)
# GoogleTest comes from /usr/src/googletest and nlohmann-json's headers from
# nlohmann-json3-dev, both installed by scripts/windows-deps.sh. The source
# packages are looked up through a private copy of the machine's apt sources
# with their source lines, so the system's apt setup is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-windows/third_party}")
mkdir -p "$out"
[ -f "$out/sqlite/sqlite3.c" ] && [ -f "$out/sqlitecpp/CMakeLists.txt" ] && [ -f "$out/nettle/lib/libnettle.a" ] && exit 0

apt_dir="$out/apt"
mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/archives/partial"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources/$(basename "$f")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list"
else
  : >"$apt_dir/sources.list"
fi
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/sources"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::Archives=$apt_dir/archives"
          -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" update -qq
work="$out/src"
rm -rf "$work" && mkdir -p "$work"
(cd "$work" && apt-get "${apt_opts[@]}" source -qq sqlite3 sqlitecpp nettle >/dev/null)

# SQLite's amalgamation is generated from its source tree (needs tclsh).
sqlite_src=$(find "$work" -maxdepth 1 -type d -name 'sqlite3-*' | head -n1)
mkdir -p "$out/sqlite-build"
(cd "$out/sqlite-build" && "$sqlite_src/configure" --quiet >/dev/null && make -s sqlite3.c >/dev/null)
mkdir -p "$out/sqlite"
cp "$out/sqlite-build/sqlite3.c" "$out/sqlite-build/sqlite3.h" "$out/sqlite/"

sqlitecpp_src=$(find "$work" -maxdepth 1 -type d -name 'sqlitecpp-*' | head -n1)
rm -rf "$out/sqlitecpp"
cp -r "$sqlitecpp_src" "$out/sqlitecpp"
# nettle's symmetric part alone: no public-key code, so no GMP for mingw.
nettle_src=$(find "$work" -maxdepth 1 -type d -name 'nettle-*' | head -n1)
mkdir -p "$out/nettle-build"
# The unpacked files' times would have make run autoconf again: the
# generated files are taken as they come.
touch "$nettle_src/aclocal.m4"
touch "$nettle_src/configure" "$nettle_src/config.h.in" "$nettle_src/stamp-h.in"
(cd "$out/nettle-build" &&
  "$nettle_src/configure" --quiet --host=x86_64-w64-mingw32 --prefix="$out/nettle" --libdir="$out/nettle/lib" \
    --disable-public-key --disable-documentation --disable-shared --disable-openssl --disable-assembler \
    CC=x86_64-w64-mingw32-gcc-posix >/dev/null &&
  make -s -j"${BURNBOX_JOBS:-4}" libnettle.a >/dev/null 2>&1)
# nettle's headers and library, without its install step.
mkdir -p "$out/nettle/include/nettle" "$out/nettle/lib"
cp "$out/nettle-build/libnettle.a" "$out/nettle/lib/"
cp "$nettle_src"/*.h "$out/nettle/include/nettle/"
cp "$out/nettle-build/version.h" "$out/nettle/include/nettle/"

echo "windows-sources: SQLite amalgamation, SQLiteCpp and nettle in $out"
