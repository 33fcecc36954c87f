#!/usr/bin/env bash
# The .deb package as a user gets it: built with CPack from this build, extracted into a scratch root, and the
# installed program started offscreen for a user of its own until it shows its login.
#   installed_program.sh <build dir> <runtime-packages list>
set -euo pipefail

build=$1
runtime_list=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-package-XXXXXX")
pid=
cleanup() {
    local rc=$?
    if [[ -n "$pid" ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
    exit "$rc"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# 1. The package.
(cd "$build" && cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack"; }
debs=("$scratch"/pkg/*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}

# 2. Its dependencies are the packages the program needs to run, as scripts/install-deps installs them.
want=$(grep -v '^[[:space:]]*\(#\|$\)' "$runtime_list" | paste -sd, | sed 's/,/, /g')
have=$(dpkg-deb -f "$deb" Depends)
[[ "$have" == "$want" ]] || fail "Depends is '$have', expected '$want'"
[[ "$(dpkg-deb -f "$deb" Package)" == tavrel ]] || fail "package name"

# 3. What it installs: the program, its folder under share/tavrel, the menu entry and the icon; no database.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/tavrel usr/share/tavrel/Db/lumo.xml usr/share/tavrel/Db/encode.db usr/share/tavrel/Table/pelk.cll \
    usr/share/tavrel/Img/Default.bmp usr/share/applications/tavrel.desktop \
    usr/share/icons/hicolor/256x256/apps/tavrel.png; do
    [[ -f "$root/$f" ]] || fail "$f is not installed"
done
found=$(find "$root" -name 'tavrel.db*' -o -name '*.log' | head -1)
[[ -z "$found" ]] || fail "the package holds $found"
desktop="$root/usr/share/applications/tavrel.desktop"
grep -qx 'Categories=Office;' "$desktop" || fail "desktop entry category"
grep -qx 'Name\[zh_CN\]=Tavrel软件' "$desktop" || fail "desktop entry Chinese name"
grep -q '^Comment\[zh_CN\]=' "$desktop" || fail "desktop entry Chinese comment"
grep -qx 'Exec=tavrel' "$desktop" || fail "desktop entry command"
if grep -q TAVREL_SCRIPTED_ANSWERS "$root/usr/bin/tavrel"; then
    fail "the installed program answers message boxes from the environment"
fi

# 4. --version and --help answer on the terminal without any window system.
exe="$root/usr/bin/tavrel"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --version) || fail "--version failed"
[[ "$version" =~ ^tavrel\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version said '$version'"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" --help | grep -q -- '--data' || fail "--help"

# 5. A user of its own starts it: the database is made in the user's data folder, the login comes up.
home="$scratch/home"
runtime="$scratch/run"
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
before=$(cd "$root" && find . | sort | md5sum)
(cd "$scratch" && exec env -u TAVREL_DATA_DIR -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u TAVREL_SCRIPTED_ANSWERS \
    HOME="$home" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen "$exe" >"$scratch/out.log" 2>&1) &
pid=$!
data="$home/.local/share/tavrel"
for _ in $(seq 1 600); do
    grep -q 'login: the login window opens' "$data/tavrel.log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
grep -q 'login: the login window opens' "$data/tavrel.log" 2>/dev/null || {
    cat "$scratch/out.log" "$data/tavrel.log" 2>/dev/null
    fail "the installed program did not reach its login"
}
kill -0 "$pid" 2>/dev/null || fail "the program ended at its login"
[[ -f "$data/tavrel.db" ]] || fail "no database in $data"
grep -q "program folder $root/usr/share/tavrel" "$data/tavrel.log" || fail "program folder: $(head -1 "$data/tavrel.log")"
grep -q "start: created the database $data/tavrel.db" "$data/tavrel.log" || fail "creation not logged"
after=$(cd "$root" && find . | sort | md5sum)
[[ "$before" == "$after" ]] || fail "the running program wrote into the installed files"
echo "installed, started to the login, database made in $data"
