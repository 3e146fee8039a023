#!/usr/bin/env bash
# Builds the Debian package from this build tree and checks what a user would
# get from it: unpacked into a temporary root, its files and their modes, the
# control fields, Depends covering every library the binaries load, the menu
# entry and AppStream metadata, the catalogues, every date in the package
# being SOURCE_DATE_EPOCH; then the unpacked program answers --version without
# a display and shows its window on a private Xvfb display, and the unpacked
# decoder converts a small FLV.
# Nothing is installed into the system; the temporary root is removed.
#
# tst_package.sh BUILD_DIR VERSION DEB_RELEASE APP_ID HOMEPAGE BUGS
set -uo pipefail

build_dir=$1 version=$2 deb_release=$3 app_id=$4 homepage=$5 bugs=$6
window_timeout=30

tmp=$(mktemp -d)
app_pid= xvfb_pid=
stop() {
    # Stops one process that this script started: politely, then for good.
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
cleanup() {
    stop "$app_pid"
    stop "$xvfb_pid"
    rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "PASS: $*"; }

# --- Build and unpack -------------------------------------------------------
# Any fixed date will do; scripts/package takes the last commit's.
export SOURCE_DATE_EPOCH=1700000000
if ! (cd "$build_dir" && cpack -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$tmp/out/wavelark_${version}-${deb_release}_${arch}.deb
if [ ! -f "$deb" ]; then
    ls "$tmp/out" >&2
    echo "FAIL: no $(basename "$deb")" >&2
    exit 1
fi
pass "built $(basename "$deb")"
root=$tmp/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x" >&2; exit 1; }
lib_dir=$root/usr/lib/wavelark

# --- Files ------------------------------------------------------------------
# Every file outside the program's folder, and the two that must be in it,
# with their modes. The program's folder may hold more (the decoder's helpers).
declare -A expected=(
    [./usr/lib/wavelark/wavelark]=-rwxr-xr-x
    [./usr/lib/wavelark/mirvex.dll]=-rwxr-xr-x
    [./usr/bin/wavelark]=lrwxrwxrwx
    [./usr/share/applications/$app_id.desktop]=-rw-r--r--
    [./usr/share/icons/hicolor/scalable/apps/wavelark.svg]=-rw-r--r--
    [./usr/share/metainfo/$app_id.metainfo.xml]=-rw-r--r--
    [./usr/share/man/man1/wavelark.1.gz]=-rw-r--r--
    [./usr/share/doc/wavelark/copyright]=-rw-r--r--
    [./usr/share/doc/wavelark/changelog.Debian.gz]=-rw-r--r--
    [./usr/share/lintian/overrides/wavelark]=-rw-r--r--
    [./usr/share/wavelark/translations/wavelark_de.qm]=-rw-r--r--
    [./usr/share/wavelark/translations/wavelark_fr.qm]=-rw-r--r--
)
declare -A listed=()
while read -r mode owner _ _ _ path _; do
    listed[$path]=$mode
    [ "$owner" = root/root ] || fail "$path belongs to $owner"
    case $mode in
    d*) [ "$mode" = drwxr-xr-x ] || fail "folder $path has mode $mode" ;;
    *) case $path in
        ./usr/lib/wavelark/*) ;;
        *) [ -n "${expected[$path]+x}" ] || fail "unexpected file $path" ;;
        esac ;;
    esac
done < <(dpkg-deb -c "$deb")
# The decoder's test-only builds stay out.
for path in "${!listed[@]}"; do
    case $path in
    */trials/* | */trials/ | */mirvex-testing) fail "test-only $path in the package" ;;
    esac
done
for path in "${!expected[@]}"; do
    if [ -z "${listed[$path]+x}" ]; then
        fail "missing $path"
    elif [ "${listed[$path]}" != "${expected[$path]}" ]; then
        fail "$path has mode ${listed[$path]}, not ${expected[$path]}"
    fi
done

# Every date in the package is SOURCE_DATE_EPOCH: the files', the control
# files' and those of the archive's members.
stamp=$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M')
stamps=$( (TZ=UTC dpkg-deb -c "$deb"; dpkg-deb --ctrl-tarfile "$deb" | TZ=UTC tar -tv) |
    awk '{print $4 " " $5}' | sort -u)
[ "$stamps" = "$stamp" ] || fail "dates in the package other than $stamp: $(tr '\n' ' ' <<<"$stamps")"
ar_stamps=$(TZ=UTC ar tv "$deb" | awk '{print $4 " " $5 " " $6 " " $7}' | sort -u)
[ "$ar_stamps" = "$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%b %-d %H:%M %Y')" ] ||
    fail "archive members dated $(tr '\n' ' ' <<<"$ar_stamps")"

link=$(readlink "$root/usr/bin/wavelark")
if [[ $link == /* ]]; then
    fail "usr/bin/wavelark is an absolute link to $link"
elif [ "$(realpath -m "$root/usr/bin/wavelark")" != "$(realpath "$lib_dir/wavelark")" ]; then
    fail "usr/bin/wavelark points at $link"
fi

for gz in $(find "$root" -name '*.gz'); do
    gzip -t "$gz" || fail "${gz#"$root"} is no sound gzip file"
    # Bytes 4 to 7 of a gzip header hold the time stamp; 0 keeps builds reproducible.
    [ "$(od -An -tx1 -j4 -N4 "$gz" | tr -d ' ')" = 00000000 ] ||
        fail "${gz#"$root"} carries a time stamp"
done

head -n1 "$root/usr/share/doc/wavelark/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"

# --- Binaries and Depends ---------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = wavelark ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version-$deb_release" ] || fail "Version is '$(field Version)'"
[ "$(field Homepage)" = "$homepage" ] || fail "Homepage is '$(field Homepage)'"
[ "$(field Bugs)" = "$bugs" ] || fail "Bugs is '$(field Bugs)'"
for name in Section Priority Maintainer; do
    [ -n "$(field $name)" ] || fail "no $name field"
done
depends=$(field Depends)
echo "Depends: $depends"
# One package name a line, from every alternative of every entry.
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
elf_count=0
for file in "$lib_dir"/*; do
    [ "$(head -c4 "$file" | od -An -c | tr -d ' ')" = 177ELF ] || continue
    elf_count=$((elf_count + 1))
    name=${file#"$root"}
    sections=$(readelf -S --wide "$file")
    grep -q ' \.symtab ' <<<"$sections" && fail "$name is not stripped"
    grep -q ' \.debug_' <<<"$sections" && fail "$name carries debug sections"
    grep -q ' \.comment ' <<<"$sections" && fail "$name carries a .comment section"
    readelf -d "$file" | grep -qE '\((RPATH|RUNPATH)\)' && fail "$name has an RPATH"
    # Each library the binary needs comes from a package that Depends names.
    for soname in $(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        package=$(dpkg -S "*/$multiarch/$soname" 2>/dev/null | grep -v '^diversion' |
            head -n1 | cut -d: -f1)
        if [ -z "$package" ]; then
            fail "$name needs $soname, which no installed package holds"
        elif ! grep -qxF "$package" <<<"$depends_names"; then
            fail "$name needs $soname from $package, which Depends does not name"
        fi
    done
done
[ "$elf_count" -ge 2 ] || fail "only $elf_count programs in usr/lib/wavelark"
# The window's images are SVG files that only Qt's SVG icon engine, a plugin
# no binary links to, can draw.
plugin=$(dpkg -S '*/qt6/plugins/iconengines/libqsvgicon.so' 2>/dev/null | head -n1 | cut -d: -f1)
if [ -z "$plugin" ]; then
    fail "no installed package holds Qt's SVG icon engine"
elif ! grep -qxF "$plugin" <<<"$depends_names"; then
    fail "Depends does not name $plugin, which draws the window's SVG images"
fi

# --- Menu entry and metadata ------------------------------------------------
desktop=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/usr/bin/${exec_line%% *}" ] || fail "Exec=$exec_line names no program in usr/bin"
icon=$(sed -n 's/^Icon=//p' "$desktop")
compgen -G "$root/usr/share/icons/hicolor/*/apps/$icon.*" >/dev/null ||
    fail "Icon=$icon is not in the package"

metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ "$launchable" = "$(basename "$desktop")" ] || fail "launchable '$launchable' is not the menu entry"
binary=$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo")
[ -n "$binary" ] && [ -x "$root/usr/bin/$binary" ] || fail "provided binary '$binary' is not in usr/bin"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" || fail "no dated release $version in the metadata"
grep -qF "<url type=\"bugtracker\">$bugs</url>" "$metainfo" || fail "the metadata's bug tracker is not $bugs"
grep -q '<caption>[^<]' "$metainfo" || fail "the metadata's screenshot has no caption"

# Each lintian override says why.
overrides=$root/usr/share/lintian/overrides/wavelark
while IFS= read -r line; do
    case $line in
    '#'*) reason=yes ;;
    wavelark:*) [ -n "${reason:-}" ] || fail "override without a reason: $line"; reason= ;;
    esac
done <"$overrides"

# --- The unpacked decoder on a small FLV ------------------------------------
clip=$tmp/clip.flv
ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame -b:a 64k \
    -f flv "$clip" || { echo "FAIL: could not make the test FLV" >&2; exit 1; }
packets() {
    ffprobe -v error -select_streams a:0 -count_packets \
        -show_entries stream=codec_name,nb_read_packets -of csv=p=0 "$1"
}
if timeout 60 "$lib_dir/mirvex.dll" -i "$clip" -n -acodec copy "$tmp/clip.mp3" \
    >"$tmp/decoder.log" 2>&1; then
    if [ "$(packets "$tmp/clip.mp3")" = "$(packets "$clip")" ]; then
        pass "unpacked decoder copied the MP3 audio"
    else
        fail "decoder output has '$(packets "$tmp/clip.mp3")', the input '$(packets "$clip")'"
    fi
else
    cat "$tmp/decoder.log" >&2
    fail "unpacked decoder exited with an error"
fi

# --- The unpacked program -----------------------------------------------------
caption="Wavelark $version"
shown_version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 "$root/usr/bin/wavelark" --version)
[ "$shown_version" = "$caption" ] || fail "--version printed '$shown_version'"
mkdir -m 700 "$tmp/run" "$tmp/home"
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
display=
for _ in $(seq 100); do
    display=$(cat "$tmp/display")
    [ -n "$display" ] && break
    sleep 0.1
done
if [ -z "$display" ]; then
    cat "$tmp/xvfb.log" >&2
    fail "Xvfb did not start"
else
    env -u QT_QPA_PLATFORM DISPLAY=":$display" QT_QPA_PLATFORM=xcb \
        XDG_RUNTIME_DIR="$tmp/run" HOME="$tmp/home" XDG_CACHE_HOME="$tmp/home/.cache" \
        "$root/usr/bin/wavelark" >"$tmp/app.log" 2>&1 &
    app_pid=$!
    shown=
    for _ in $(seq $((window_timeout * 5))); do
        kill -0 "$app_pid" 2>/dev/null || break
        if xwininfo -display ":$display" -root -tree 2>/dev/null | grep -qF "\"$caption\""; then
            shown=yes
            break
        fi
        sleep 0.2
    done
    if [ -n "$shown" ]; then
        pass "unpacked program shows \"$caption\""
    else
        cat "$tmp/app.log" >&2
        fail "no window \"$caption\" within ${window_timeout}s"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed"
