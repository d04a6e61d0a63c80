#!/usr/bin/env bash
# Checks the Debian package as a user gets it: its dependencies are Debian's own packages and
# install here, with the X server only recommended; unpacked into a folder of its own, away from
# the source tree and with no node to run, its catalogue probes a ZAM plug-in and writes the demo
# page, its probe probes it again, and its comparison finds the two runs the same.
#   tests/packaging/check-deb.sh <brelvana-probe_<version>_amd64.deb>
set -euo pipefail
package="$(realpath "$1")"
fail() { echo "check-deb: $*" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

version="$(dpkg-deb -f "$package" Version)"
depends="$(dpkg-deb -f "$package" Depends)"
recommends="$(dpkg-deb -f "$package" Recommends)"
echo "check-deb: $(basename "$package"), version $version"
echo "  Depends: $depends"
echo "  Recommends: $recommends"
[ -n "$depends" ] || fail "no dependencies recorded"
[[ "$(basename "$package")" == *"_${version}_"* ]] || fail "the file name does not carry the version $version"
[[ ", $depends," != *xvfb* ]] || fail "xvfb is required: it should only be recommended"
[[ "$recommends" == *xvfb* ]] || fail "xvfb is not recommended"

# Each dependency comes from a Debian archive, and the package installs with them.
for name in $(echo "$depends" | tr ',|' '\n\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | sort -u); do
    policy="$(apt-cache policy "$name")"
    grep -qE '^ +[0-9]+ (https?|file|cdrom):' <<<"$policy" \
        || fail "dependency $name is not in any Debian archive that apt knows"
done
apt-get install --simulate --no-install-recommends "$package" >"$tmp/apt.log" 2>&1 \
    || { cat "$tmp/apt.log" >&2; fail "apt-get cannot install it"; }

root="$tmp/root"
dpkg -x "$package" "$root"
bin="$root/usr/bin"
for program in brelvana-probe brelvana-catalogue brelvana-compare; do
    [ -x "$bin/$program" ] || fail "no $program in usr/bin"
done
for file in README.md LICENSE LICENSE-player THIRD-PARTY-NOTICES; do
    [ -s "$root/usr/share/doc/brelvana-probe/$file" ] || fail "no $file in usr/share/doc/brelvana-probe"
done

plugin=/usr/lib/vst3/ZamComp.vst3
[ -e "$plugin" ] || fail "$plugin is missing (zam-plugins)"

# A node that tells on whoever runs it: the page must not need one.
mkdir -p "$tmp/no-node" "$tmp/work"
printf '#!/bin/sh\ntouch "%s/node-ran"\nexit 1\n' "$tmp" >"$tmp/no-node/node"
chmod +x "$tmp/no-node/node"

cd "$tmp/work"
status=0
env -u DISPLAY PATH="$tmp/no-node:$PATH" "$bin/brelvana-catalogue" "$plugin" catalogue --frames 4 >catalogue.log 2>&1 &
catalogue=$!
env -u DISPLAY "$bin/brelvana-probe" "$plugin" probed 4 >probe.log 2>&1 || status=$?
catalogued=0
wait "$catalogue" || catalogued=$?
[ "$catalogued" -eq 0 ] || { cat catalogue.log >&2; fail "the catalogue exited with $catalogued"; }
[ "$status" -eq 0 ] || { cat probe.log >&2; fail "the probe exited with $status"; }

page=catalogue/ZamComp/demo.html
[ -f "$page" ] || { cat catalogue.log >&2; fail "the catalogue made no $page"; }
[ ! -e "$tmp/node-ran" ] || fail "the catalogue ran node"
grep -q 'id="brelvana-demo-data">{"format": "brelvana-demo-v1"' "$page" || fail "$page holds no demo"
grep -q 'customElements.define(.brelvana-demo.' "$page" || fail "$page holds no player"
grep -q "<meta name=\"generator\" content=\"brelvana-catalogue $version\">" catalogue/index.html \
    || fail "the gallery does not name the catalogue's version $version"

compared=0
"$bin/brelvana-compare" catalogue/ZamComp probed report >compare.log 2>&1 || compared=$?
[ "$compared" -eq 0 ] || { cat compare.log >&2; fail "brelvana-compare found the two runs different (exit $compared)"; }
grep -q "<meta name=\"generator\" content=\"brelvana-compare $version\">" report/report.html \
    || fail "the report does not name the comparison's version $version"

echo "check-deb: passed"
