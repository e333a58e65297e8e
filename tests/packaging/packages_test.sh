#!/usr/bin/env bash
# Builds the two Debian packages from the build tree (already built: the
# programs are only packed) and checks their metadata and contents, then
# runs lintian on them when it is installed.
# Usage: packages_test.sh BUILD_DIR
set -uo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for program in kantira kantira-server; do
  [ -x "$build/bin/$program" ] || { echo "build $program first (scripts/package or scripts/test do)" >&2; exit 1; }
done
if ! cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  exit 1
fi
client=$(ls "$tmp"/out/kantira_*.deb 2>/dev/null)
server=$(ls "$tmp"/out/kantira-server_*.deb 2>/dev/null)
[ -f "$client" ] && [ -f "$server" ] || { ls "$tmp/out" >&2; echo "FAIL: the two packages were not made" >&2; exit 1; }

field() { dpkg-deb -f "$1" "$2"; }
# "package: field must name ..." — the metadata each package must carry.
while IFS='|' read -r deb name want; do
  value=$(field "${!deb}" "$name")
  case ", $value," in
    *", $want"[\ ,]*) ;;
    *) fail "$(basename "${!deb}"): $name lacks $want: $value" ;;
  esac
done <<'EOT'
client|Package|kantira
client|Depends|libqt6widgets6
client|Depends|qt6-qpa-plugins
client|Depends|qt6-translations-l10n
client|Depends|adduser
server|Package|kantira-server
server|Depends|libmicrohttpd12
server|Depends|libsqlite3-0
server|Depends|libsystemd0
server|Depends|adduser
EOT
# The server needs no Qt, the client no HTTP server.
case $(field "$server" Depends) in *qt6*) fail "the server depends on Qt" ;; esac
case $(field "$client" Depends) in *microhttpd*) fail "the client depends on libmicrohttpd" ;; esac
[ "$(field "$client" Version)" = "$(field "$server" Version)" ] || fail "the packages' versions differ"

# Files with their modes; "!" marks a path that must not be there.
dpkg-deb -c "$client" >"$tmp/client.list"
dpkg-deb -c "$server" >"$tmp/server.list"
while read -r deb mode path; do
  line=$(awk -v p="$path" '$6 == p || $6 == p"/"' "$tmp/$deb.list")
  if [ "$mode" = "!" ]; then
    [ -z "$line" ] || fail "$deb package holds $path"
    continue
  fi
  [ -n "$line" ] || { fail "$deb package lacks $path"; continue; }
  set -- $line
  [ "$1" = "$mode" ] || fail "$deb package: $path has mode $1, want $mode"
  [ "$2" = root/root ] || fail "$deb package: $path is owned by $2"
done <<'EOT'
client -rwxr-xr-x ./usr/bin/kantira
client -rwxr-xr-x ./usr/bin/kantira-export
client -rw-r--r-- ./usr/share/kantira/список.xls
client -rw-r--r-- ./usr/share/kantira/отчет.xls
client -rw-r--r-- ./usr/share/kantira/MKB10.csv
client ! ./usr/share/kantira/templates
client ! ./usr/bin/kantira-server
client -rw-r--r-- ./usr/share/applications/kantira.desktop
client -rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/kantira.svg
client -rw-r--r-- ./etc/kantira/kantira.ini
client -rw-r--r-- ./usr/share/doc/kantira/copyright
client -rw-r--r-- ./usr/share/doc/kantira/changelog.Debian.gz
client -rw-r--r-- ./usr/share/man/man1/kantira.1.gz
client -rw-r--r-- ./usr/share/man/man1/kantira-export.1.gz
server -rwxr-xr-x ./usr/bin/kantira-server
server -rwxr-xr-x ./usr/libexec/kantira-server/kantira-server-backup
server -rw-r--r-- ./lib/systemd/system/kantira-server.service
server -rw-r--r-- ./lib/systemd/system/kantira-server-backup.service
server -rw-r--r-- ./lib/systemd/system/kantira-server-backup.timer
server -rw-r--r-- ./etc/default/kantira-server
server -rw-r--r-- ./usr/share/doc/kantira-server/copyright
server -rw-r--r-- ./usr/share/man/man1/kantira-server.1.gz
server -rw-r--r-- ./usr/share/kantira-server/MO.csv
server ! ./usr/bin/kantira
EOT

# Every file in /etc is a conffile; the maintainer scripts are there.
for deb in client server; do
  debfile=${!deb}
  mkdir -p "$tmp/$deb"
  dpkg-deb -e "$debfile" "$tmp/$deb/DEBIAN"
  dpkg-deb -x "$debfile" "$tmp/$deb"
  for f in $(cd "$tmp/$deb" && find etc -type f); do
    grep -qx "/$f" "$tmp/$deb/DEBIAN/conffiles" 2>/dev/null || fail "$deb: /$f is not a conffile"
  done
  [ -x "$tmp/$deb/DEBIAN/postinst" ] || fail "$deb: no postinst"
  for script in preinst postinst prerm postrm; do
    [ -e "$tmp/$deb/DEBIAN/$script" ] || continue
    sh -n "$tmp/$deb/DEBIAN/$script" || fail "$deb: $script does not parse"
  done
  # Every @NAME@ of the configured files was filled in.
  left=$(grep -rlE '@[A-Z_]+@' "$tmp/$deb/DEBIAN" "$tmp/$deb/etc" "$tmp/$deb/lib" "$tmp/$deb/usr/libexec" 2>/dev/null)
  [ -z "$left" ] || fail "$deb: unfilled placeholders in $left"
done

# The units start programs the package holds, with the settings of
# /etc/default/kantira-server, each of which that file sets.
for unit in kantira-server.service kantira-server-backup.service; do
  file=$tmp/server/lib/systemd/system/$unit
  exec_path=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$file")
  [ -x "$tmp/server$exec_path" ] || fail "$unit starts $exec_path, which the package does not hold"
  grep -qx 'EnvironmentFile=/etc/default/kantira-server' "$file" || fail "$unit does not read /etc/default/kantira-server"
  grep -qx 'User=kantira-server' "$file" || fail "$unit does not run as kantira-server"
done
for name in $(grep -o '\${[A-Z_]*}' "$tmp/server/lib/systemd/system/kantira-server.service" | tr -d '${}'); do
  grep -q "^$name=" "$tmp/server/etc/default/kantira-server" || fail "/etc/default/kantira-server does not set $name"
done
grep -qx 'Exec=kantira' "$tmp/client/usr/share/applications/kantira.desktop" || fail "the desktop entry does not start kantira"

# Every program is built with Debian's hardening flags: read-only relocations
# bound at start, the stack protector, fortified functions. A build made
# without them on purpose (Debug, -DKANTIRA_HARDENING=OFF) is not checked.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
if [ "$(cached KANTIRA_HARDENING)" = OFF ] || [ "$(cached CMAKE_BUILD_TYPE)" = Debug ]; then
  echo "a build without hardening flags: hardening not checked"
else
  for program in "$tmp"/client/usr/bin/* "$tmp"/server/usr/bin/*; do
    name=$(basename "$program")
    readelf -lW "$program" | grep -q GNU_RELRO || fail "$name: no RELRO"
    readelf -dW "$program" | grep -qE 'BIND_NOW|FLAGS_1.* NOW' || fail "$name: not bound at start (BIND_NOW)"
    readelf --dyn-syms -W "$program" >"$tmp/symbols"
    grep -q '__stack_chk_fail' "$tmp/symbols" || fail "$name: no stack protector"
    grep -qE '__[a-z0-9_]+_chk(@|$| )' "$tmp/symbols" || fail "$name: no fortified functions"
  done
fi

if command -v lintian >/dev/null; then
  # Errors fail the test; warnings are printed for the record.
  if ! lintian --fail-on error --suppress-tags-from-file "$(dirname "$0")/lintian-suppressed" \
       "$client" "$server" >"$tmp/lintian.log" 2>&1; then
    cat "$tmp/lintian.log" >&2
    fail "lintian reports errors"
  else
    sed 's/^/lintian: /' "$tmp/lintian.log"
  fi
else
  echo "lintian is not installed: skipped"
fi

[ $failures -eq 0 ] && echo "packages: ok"
exit $((failures > 0))
