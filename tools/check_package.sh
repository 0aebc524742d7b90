#!/usr/bin/env bash
# The Debian package of both programs: builds it with CPack from the build tree and checks its
# metadata and contents with dpkg-deb, and the service unit with systemd-analyze where systemd is.
#   tools/check_package.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/dumpling-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "check_package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/dumpling_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "cpack made no dumpling_*.deb"

info=$(dpkg-deb --info "$deb")
for field in "Package: dumpling" "Architecture: amd64" "Section: games"; do
  grep -qF "$field" <<<"$info" || fail "the package's control has no \"$field\""
done
depends=$(dpkg-deb --field "$deb" Depends)
# Worked out from the programs' shared libraries, plus the font the game draws its texts with and
# the PostgreSQL client the server's store loads.
for dep in libc6 libsdl2-2.0-0 libsqlite3-0 libcpp-httplib0.11 libpq5 libssl3 fonts-wqy-microhei; do
  grep -q "\b$dep\b" <<<"$depends" || fail "the package does not depend on $dep: $depends"
done

contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/dumpling ./usr/bin/dumpling-server ./usr/lib/dumpling/dumpling-window ./usr/share/dumpling/settings.json ./usr/share/dumpling/server/sqlite.sql \
         ./usr/share/applications/dumpling.desktop ./usr/share/icons/hicolor/256x256/apps/dumpling.png \
         ./usr/share/man/man1/dumpling.1 ./usr/share/man/man1/dumpling-server.1 ./usr/lib/systemd/system/dumpling-server.service; do
  grep -qF " $f" <<<"$contents" || fail "the package has no $f"
done
if grep -qE '/(test_|bench_|server_load|fuzz_)' <<<"$contents"; then fail "the package carries test programs"; fi

dpkg-deb --extract "$deb" "$work/root"
unit=$work/root/usr/lib/systemd/system/dumpling-server.service
for line in DynamicUser=yes StateDirectory=dumpling-server ProtectSystem=strict NoNewPrivileges=yes "ExecReload="; do
  grep -q "^$line" "$unit" || fail "the unit has no $line"
done
if command -v systemd-analyze >/dev/null 2>&1; then
  # The unit names /usr/bin/dumpling-server: verify it against the extracted tree's copy.
  sed "s|/usr/bin/dumpling-server|$work/root/usr/bin/dumpling-server|" "$unit" >"$work/dumpling-server.service"
  out=$(systemd-analyze verify --man=no "$work/dumpling-server.service" 2>&1) || fail "systemd-analyze verify: $out"
  if grep -q "dumpling-server.service" <<<"$out"; then fail "systemd-analyze verify: $out"; fi
fi
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$work/root/usr/share/applications/dumpling.desktop" || fail "the desktop entry does not validate"
fi
echo "check_package: $(basename "$deb") holds both programs, their assets, pages, entry and unit"
