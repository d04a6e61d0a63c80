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

# Runs CPack in a build folder with one generator, moves the package into packages/ and checks it.
make_package() {
    local build_dir="$1" generator="$2" pattern="$3" check="$4" package
    rm -rf "$out/.cpack-$generator"
    (cd "$build_dir" && cpack -G "$generator" -B "$out/.cpack-$generator" >/dev/null)
    package="$(find "$out/.cpack-$generator" -maxdepth 1 -name "$pattern" | head -n1)"
    [ -n "$package" ] || { echo "cpack made no $pattern" >&2; exit 1; }
    mv -f "$package" "$out/"
    package="$out/$(basename "$package")"
    echo "made $package ($(stat -c %s "$package") bytes)"
    "$check" "$package"
}

for kind in "${kinds[@]}"; do
    case "$kind" in
        deb)
            scripts/apt-ensure.sh dpkg-dev    # dpkg-shlibdeps, for the package's dependencies
            scripts/build.sh "${programs[@]}"
            make_package build DEB 'brelvana-probe_*.deb' tests/packaging/check-deb.sh
            ;;
        zip)
            scripts/windows/build.sh "${programs[@]}"
            make_package build-win ZIP 'brelvana-probe-*-windows-x64.zip' tests/packaging/check-zip.sh
            ;;
        *)
            echo "usage: scripts/package.sh [deb] [zip]" >&2
            exit 2
            ;;
    esac
done
