#!/usr/bin/env bash
# Builds the Debian package build/package/nrvsqldivevi_<version>_<arch>.deb:
# a build without tests for /usr, with Debian's hardening flags, packed by
# CPack's DEB generator, then checked by lintian, which must report no error.
# Prints the package's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
me=package.sh
out=build/package

bash scripts/setup.sh --packages-only
if [ ! -f "$out/CMakeCache.txt" ]; then
  # CMake takes these only when it first configures the folder.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  export CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
  export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
fi
# The build type None leaves the flags to dpkg-buildflags, as Debian's own
# CMake packages do; the driver names are registered by the package's
# maintainer scripts, never by the build.
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DNRV_BUILD_TESTS=OFF -DNRV_REGISTER_DRIVERS=OFF >/dev/null
cmake --build "$out" -j "${NRV_JOBS:-$(nproc)}"
rm -f "$out"/nrvsqldivevi_*.deb
(cd "$out" && cpack -G DEB >/dev/null)

debs=("$out"/nrvsqldivevi_*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || { echo "$me: cpack made no single package in $out" >&2; exit 1; }
deb="$(realpath "${debs[0]}")"
lintian --fail-on error --tag-display-limit 0 "$deb" >&2 ||
  { echo "$me: lintian reports errors in $deb" >&2; exit 1; }
echo "$deb"
