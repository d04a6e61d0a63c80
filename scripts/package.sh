#!/usr/bin/env bash
# Builds the packages into packages/ and checks each one as a user would get it:
#   scripts/package.sh            # both
#   scripts/package.sh deb        # the Debian package (build/), checked by tests/packaging/check-deb.sh
#   scripts/package.sh zip        # the Windows zip (build-win/), checked by tests/packaging/check-zip.sh
# Each package's name carries the project's version.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/packages"
mkdir -p "$out"

kinds=("$@")
[ "${#kinds[@]}" -gt 0 ] || kinds=(deb zip)

programs=(brelvana-probe brelvana-catalogue brelvana-compare)

for kind in "${kinds[@]}"; do
    case "$kind" in
        deb)
            scripts/apt-ensure.sh dpkg-dev    # dpkg-shlibdeps, for the package's dependencies
            scripts/build.sh "${programs[@]}"
            rm -rf "$out/.cpack-deb"
            (cd build && cpack -G DEB -B "$out/.cpack-deb" >/dev/null)
            package="$(find "$out/.cpack-deb" -maxdepth 1 -name 'brelvana-probe_*.deb' | head -n1)"
            [ -n "$package" ] || { echo "cpack made no .deb" >&2; exit 1; }
            mv -f "$package" "$out/"
            package="$out/$(basename "$package")"
            echo "made $package ($(stat -c %s "$package") bytes)"
            tests/packaging/check-deb.sh "$package"
            ;;
        zip)
            scripts/windows/build.sh "${programs[@]}"
            rm -rf "$out/.cpack-zip"
            (cd build-win && cpack -G ZIP -B "$out/.cpack-zip" >/dev/null)
            package="$(find "$out/.cpack-zip" -maxdepth 1 -name 'brelvana-probe-*-windows-x64.zip' | head -n1)"
            [ -n "$package" ] || { echo "cpack made no .zip" >&2; exit 1; }
            mv -f "$package" "$out/"
            package="$out/$(basename "$package")"
            echo "made $package ($(stat -c %s "$package") bytes)"
            tests/packaging/check-zip.sh "$package"
            ;;
        *)
            echo "usage: scripts/package.sh [deb] [zip]" >&2
            exit 2
            ;;
    esac
done
