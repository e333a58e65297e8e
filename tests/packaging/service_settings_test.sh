#!/usr/bin/env bash
# The server's unit and /etc/default/kantira-server as systemd combines them
# (the unit's Environment= first, the file's values over them, each ${NAME}
# of ExecStart one argument), run against a real server: every setting
# reaches its option; the shipped file, a file kept from an older version
# and TLS settings each give a server that listens; a wrong address or a
# port in use fails the start at once. Also what the units must say to
# systemd, and how exposed each is (systemd-analyze security).
# Usage: service_settings_test.sh UNIT_DIR SETTINGS_FILE KANTIRA_SERVER
set -uo pipefail
units=$1
settings=$2
server=$3
unit=$units/kantira-server.service
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

printf 'ADMINPW1' >"$tmp/admin.pw"
"$server" init --db "$tmp/register.db" --admin-password-file "$tmp/admin.pw" >/dev/null || { echo "init failed" >&2; exit 1; }

# expand SETTINGS_FILE [NAME=VALUE...]: the service's arguments into argv,
# the later NAME=VALUE over the file's.
expand() {
  local file=$1 word line name
  shift
  local -A env=()
  for word in $(sed -n 's/^Environment=//p' "$unit"); do env[${word%%=*}]=${word#*=}; done
  while IFS= read -r line; do
    case $line in '' | '#'*) continue ;; esac
    env[${line%%=*}]=${line#*=}
  done <"$file"
  for word; do env[${word%%=*}]=${word#*=}; done
  argv=()
  for word in $(sed -n 's/^ExecStart=//p' "$unit"); do
    if [[ $word =~ ^\$\{([A-Z_]+)\}$ ]]; then
      name=${BASH_REMATCH[1]}
      [ -n "${env[$name]+set}" ] || fail "ExecStart uses $name, which neither the unit nor $(basename "$file") sets"
      argv+=("${env[$name]-}")
    else
      argv+=("$word")
    fi
  done
}
# value_of OPTION: the argument after OPTION in argv.
value_of() {
  local i
  for ((i = 1; i + 1 < ${#argv[@]}; i++)); do
    [ "${argv[$i]}" = "$1" ] && { printf '%s' "${argv[$((i + 1))]}"; return 0; }
  done
  return 1
}
# serve SETTINGS_FILE [NAME=VALUE...]: starts the service's command line on
# the scratch register and a free port; 0 once it listens ($tmp/out holds
# its first line), else its exit status.
serve() {
  local file=$1
  shift
  expand "$file" KANTIRA_DB="$tmp/register.db" KANTIRA_PORT=0 "$@"
  : >"$tmp/out" # emptied before the start: the last server's line must not count
  "$server" "${argv[@]:1}" >>"$tmp/out" 2>&1 &
  pid=$!
  local polls=0
  while kill -0 "$pid" 2>/dev/null; do
    grep -q 'listening on' "$tmp/out" && return 0
    # 30 s at most: a server that neither listens nor ends is stuck.
    polls=$((polls + 1))
    [ $polls -lt 600 ] || { stop; echo "(no answer)" >>"$tmp/out"; return 1; }
    sleep 0.05
  done
  wait "$pid"
  local status=$?
  pid=
  return $status
}
stop() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid"
  pid=
}

# Each setting reaches its option.
expand "$settings" KANTIRA_QUERY_SECONDS=77 KANTIRA_ANSWER_MB=33 KANTIRA_CONNECTIONS_PER_ADDRESS=5 \
  KANTIRA_TLS_CERT=/c.pem KANTIRA_TLS_KEY=/k.pem KANTIRA_THREADS=3 KANTIRA_ADDRESS=10.1.2.3 KANTIRA_PORT=9001 KANTIRA_DB=/r.db
while read -r option want; do
  got=$(value_of "$option") || { fail "ExecStart lacks $option"; continue; }
  [ "$got" = "$want" ] || fail "ExecStart gives $option '$got', want '$want'"
done <<'EOT'
--db /r.db
--address 10.1.2.3
--port 9001
--threads 3
--query-seconds 77
--answer-mb 33
--connections-per-address 5
--tls-cert /c.pem
--tls-key /k.pem
EOT

# The shipped settings: plain HTTP. While it runs, a second server on its
# port cannot listen: the start fails at once.
if serve "$settings"; then
  grep -q 'over TLS' "$tmp/out" && fail "the shipped settings serve TLS: $(cat "$tmp/out")"
  first=$pid
  port=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$tmp/out")
  pid=
  [ -n "$port" ] || fail "no port in: $(cat "$tmp/out")"
  serve "$settings" KANTIRA_PORT="$port" && { stop; fail "a second server started on port $port"; }
  grep -q "$port" "$tmp/out" || fail "the second server does not say what failed: $(cat "$tmp/out")"
  pid=$first
  stop
else
  fail "the shipped settings do not start the server: $(cat "$tmp/out")"
fi
# A settings file kept from before the TLS and limit settings existed.
grep -vE '^KANTIRA_(TLS_CERT|TLS_KEY|QUERY_SECONDS|ANSWER_MB|CONNECTIONS_PER_ADDRESS)=' "$settings" >"$tmp/older"
if serve "$tmp/older"; then stop; else fail "an older settings file does not start the server: $(cat "$tmp/out")"; fi
# HTTPS with a certificate and key of the site.
if openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
     -keyout "$tmp/key.pem" -out "$tmp/cert.pem" >/dev/null 2>&1; then
  if serve "$settings" KANTIRA_TLS_CERT="$tmp/cert.pem" KANTIRA_TLS_KEY="$tmp/key.pem"; then
    grep -q 'over TLS' "$tmp/out" || fail "the TLS settings serve plain HTTP: $(cat "$tmp/out")"
    stop
  else
    fail "the TLS settings do not start the server: $(cat "$tmp/out")"
  fi
else
  fail "openssl could not make a certificate"
fi
# An address that is no address: the start fails.
serve "$settings" KANTIRA_ADDRESS=10.0.0.256 && { stop; fail "a server started on 10.0.0.256"; }

# What systemd is told: ready only once listening, a bounded number of
# retries; the backup makes its folder as root before the copy.
while read -r file line; do
  grep -qx -- "$line" "$units/$file" || fail "$file lacks '$line'"
done <<EOT
kantira-server.service Type=notify
kantira-server.service Restart=on-failure
kantira-server.service StartLimitBurst=3
kantira-server-backup.service ExecStartPre=+$(sed -n 's/^ExecStart=//p' "$units/kantira-server-backup.service") --create-folder kantira-server
EOT

# Both services are confined alike: systemd's exposure score at most 2.0
# ("OK"; the threshold counts tenths).
if systemd-analyze security --offline=true --threshold=100 "$unit" >/dev/null 2>&1; then
  for file in kantira-server.service kantira-server-backup.service; do
    systemd-analyze security --offline=true --threshold=20 "$units/$file" >"$tmp/security" 2>&1 ||
      fail "$file is exposed: $(tail -n 1 "$tmp/security")"
  done
else
  echo "systemd-analyze security --offline is not available: exposure not checked"
fi

[ $failures -eq 0 ] && echo "service settings: ok"
exit $((failures > 0))
