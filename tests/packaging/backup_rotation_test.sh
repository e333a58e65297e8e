#!/usr/bin/env bash
# The daily backup script against a real kantira-server: a readable copy,
# the newest KANTIRA_BACKUP_KEEP copies kept, other files left alone, a
# failed or refused run that neither leaves a partial copy nor prunes, and a
# backup folder that is made when missing.
# Usage: backup_rotation_test.sh BACKUP_SCRIPT KANTIRA_SERVER
set -uo pipefail
script=$1
server=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

printf 'ADMINPW1' >"$tmp/admin.pw"
"$server" init --db "$tmp/register.db" --admin-password-file "$tmp/admin.pw" >/dev/null || { echo "init failed" >&2; exit 1; }

run() { # KEEP DB [SERVER] -> exit code of the script
  KANTIRA_DB=$2 KANTIRA_BACKUP_DIR=$tmp/backups KANTIRA_BACKUP_KEEP=$1 KANTIRA_SERVER=${3:-$server} \
    "$script" >"$tmp/out" 2>&1
}
# A copy that breaks off after writing part of its file (disk full, killed).
cat >"$tmp/failing-server" <<'EOT'
#!/bin/sh
for out; do :; done
printf 'SQLite format 3' >"$out"
exit 1
EOT
chmod +x "$tmp/failing-server"

mkdir -p "$tmp/backups"
for day in 01 02 03; do : >"$tmp/backups/register-202001$day-000000.db"; done
: >"$tmp/backups/notes.txt"

run 2 "$tmp/register.db" || fail "backup run failed: $(cat "$tmp/out")"
mapfile -t kept < <(ls -1 "$tmp/backups" | grep '^register-' | sort)
[ ${#kept[@]} -eq 2 ] || fail "kept ${#kept[@]} copies, want 2: ${kept[*]}"
[ "${kept[0]:-}" = register-20200103-000000.db ] || fail "the newest old copy was not kept: ${kept[*]}"
new=${kept[1]:-}
[[ $new =~ ^register-[0-9]{8}-[0-9]{6}\.db$ ]] || fail "no new copy: ${kept[*]}"
[ -f "$tmp/backups/notes.txt" ] || fail "a file that is not a copy was removed"
# The copy is a whole database on its own (no WAL beside it).
if [ -n "$new" ]; then
  [ ! -e "$tmp/backups/$new-wal" ] || fail "the copy needs its WAL file"
  users=$(sqlite3 "$tmp/backups/$new" 'select LogonName from "User"' 2>&1)
  [ "$users" = Admin ] || fail "the copy does not hold the register's account: $users"
fi

# Refused settings and a failed copy change nothing.
before=$(ls -1A "$tmp/backups")
for keep in 0 -1 x 2x; do
  if run "$keep" "$tmp/register.db"; then fail "KEEP='$keep' was accepted"; fi
done
if run 1 "$tmp/missing.db"; then fail "a backup of a missing database succeeded"; fi
if run 1 "$tmp/register.db" "$tmp/failing-server"; then fail "a broken-off copy succeeded"; fi
[ "$(ls -1A "$tmp/backups")" = "$before" ] || fail "a refused or failed run changed the backups: $(ls -1A "$tmp/backups")"

# A folder the settings name that does not exist yet: the unit's first step
# (as root) makes it for the user who takes the copies, then the copy goes
# there; an existing folder keeps its owner and mode.
me=$(id -un)
nested=$tmp/new/backups
KANTIRA_BACKUP_DIR=$nested "$script" --create-folder "$me" || fail "--create-folder failed"
[ "$(stat -c '%U %a' "$nested" 2>&1)" = "$me 750" ] || fail "the new folder is $(stat -c '%U %a' "$nested" 2>&1), want $me 750"
chmod 0770 "$nested"
KANTIRA_BACKUP_DIR=$nested "$script" --create-folder "$me" || fail "--create-folder failed on an existing folder"
[ "$(stat -c %a "$nested")" = 770 ] || fail "--create-folder changed an existing folder's mode"
KANTIRA_DB=$tmp/register.db KANTIRA_BACKUP_DIR=$nested KANTIRA_SERVER=$server "$script" >"$tmp/out" 2>&1 ||
  fail "no copy into the new folder: $(cat "$tmp/out")"
ls "$nested" | grep -qE '^register-[0-9]{8}-[0-9]{6}\.db$' || fail "no copy in the new folder: $(ls -A "$nested")"
if KANTIRA_BACKUP_DIR=$tmp/other "$script" --create-folder >/dev/null 2>&1; then fail "--create-folder without a user succeeded"; fi

[ $failures -eq 0 ] && echo "backup rotation: ok"
exit $((failures > 0))
