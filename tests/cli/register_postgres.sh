# corvane register on a PostgreSQL server that the test starts (initdb into a scratch folder,
# pg_ctl on a Unix socket there, stopped at the end): the fleet scenario and values a server
# may not keep as they are, with the same results as on SQLite; four adds at once; a server
# down, a refused login, a connection lost in the middle of an add, a busy register, a newer
# schema and another program's tables; one role per member; no password shown, however
# written, nor sent in clear to a server elsewhere.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../tools/register_scenario.sh"
command -v jq >/dev/null || { echo "SKIP: jq is not installed"; exit 77; }
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$pgbin/initdb" ] && [ -x "$pgbin/pg_ctl" ] ||
  { echo "SKIP: the PostgreSQL server (Debian's postgresql) is not installed"; exit 77; }
cp "$(dirname "$binary_under_test")/libcorvane-mailbox.so" "$work/app/"
tools="$(dirname "$0")/../tools"

# initdb refuses to run as root: the server then runs as nobody, in a folder of its own.
pg=$(mktemp -d /tmp/corvane-pg.XXXXXX)
as_server=()
if [ "$(id -u)" = 0 ]; then
  command -v runuser >/dev/null || { echo "SKIP: running as root without runuser"; exit 77; }
  as_server=(runuser -u nobody --)
  chown nobody "$pg"
fi
password=Sesame-7f3q
printf '%s\n' "$password" > "$pg/pw"
[ ${#as_server[@]} -eq 0 ] || chown nobody "$pg/pw"
port=54329
stop_server() {
  "${as_server[@]}" "$pgbin/pg_ctl" -D "$pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$pg" "$work"
}
trap stop_server EXIT
"${as_server[@]}" "$pgbin/initdb" -D "$pg/data" -U corvane --pwfile="$pg/pw" \
  --auth=scram-sha-256 -E UTF8 >"$pg/initdb.log" 2>&1 || fail "initdb: $(cat "$pg/initdb.log")"
"${as_server[@]}" "$pgbin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w -o \
  "-k $pg -c listen_addresses='' -p $port -c fsync=off -c full_page_writes=off" start \
  >/dev/null || fail "pg_ctl start: $(cat "$pg/server.log")"
export PGPASSWORD="$password"
sql() { "$pgbin/psql" -h "$pg" -p "$port" -U corvane -d "$1" -qAtX -v ON_ERROR_STOP=1 -c "$2"; }
for d in fleet team solo newer other lost; do sql postgres "CREATE DATABASE $d"; done
unset PGPASSWORD
url() { echo "postgresql://corvane:$password@/$1?host=$pg&port=$port"; }

# The scenario, and the same machines, histories, verdicts and conflicts as on SQLite.
register_scenario "$(url fleet)"
register_scenario "$work/fleet.sqlite3"
shape() { "$corvane" register --db "$(url "$1")" --json machines | jq -c '[.machines[] | del(.machine)] | sort'; }
# The fleet's machines as the scenario leaves them, before the cases below add to them.
fleet_shape=$(shape fleet)
for verb in "machines --csv" "conflicts" "history 1" "history 2" "history 3" \
  "check $work/check/user.kik $work/check/moved.kik $work/check/unknown.kik"; do
  on_server=$("$corvane" register --db "$(url fleet)" $verb 2>&1 | sed 's/, added .*//' || true)
  in_file=$("$corvane" register --db "$work/fleet.sqlite3" $verb 2>&1 | sed 's/, added .*//' || true)
  [ "$on_server" = "$in_file" ] || fail "register $verb differs: $on_server // $in_file"
done

# No password in anything printed, success or failure.
out=$("$corvane" register --db "$(url fleet)" --json add "$work/check/user.kik" 2>&1)
expect_json "add to the server" "$out" '.register' "\"postgresql://corvane@/fleet?host=$pg&port=$port\""
set +e; err=$("$corvane" register --db "postgresql://corvane:Wrong-$password@/fleet?host=$pg&port=$port" machines 2>&1); status=$?; set -e
[ "$status" = 1 ] || fail "a refused login: status $status, not 1"
expect_contains "$err" "password authentication failed" "a refused login"
case "$out$err" in *"$password"*) fail "a password was printed: $out $err";; esac
set +e; err=$("$corvane" register --db "postgres://corvane@/fleet?host=$pg/none&port=$port" machines 2>&1); status=$?; set -e
[ "$status" = 1 ] || fail "a server that is down: status $status, not 1"
expect_contains "$err" "cannot connect to the register's server" "a server that is down"

# Passwords masked however libpq takes them: a percent-encoded keyword, sslpassword, a '/'
# written as it is, libpq's own complaint about the string, a usage error's JSON.
server="host=$pg&port=$port"
for db in "postgresql:///fleet?$server&user=corvane&%70assword=$password" \
  "postgresql:///fleet?$server&user=corvane&sslpassword=$password" \
  "postgresql://corvane:Sl/$password@/fleet?$server" \
  "postgresql://corvane:p%zz$password@/fleet?$server"; do
  for json in "" --json; do
    set +e; out=$("$corvane" register --db "$db" $json machines 2>&1); set -e
    case "$out" in *"$password"*) fail "a password was printed: $out";; esac
  done
done
expect_contains "$out" "the connection string is not valid" "libpq's own complaint"
set +e; out=$("$corvane" register "--db=postgresql://corvane:$password@/fleet?$server" --json machines --bogus 2>&1); set -e
expect_contains "$out" '"argv"' "a usage error's JSON"
case "$out" in *"$password"*) fail "a usage error printed a password: $out";; esac
# libpq's lines are printed as lines, not as \n and \x09.
set +e; err=$("$corvane" register --db "postgres://corvane@/fleet?host=$pg/none&port=$port" machines 2>&1); set -e
case "$err" in *'\n'*|*'\x09'*) fail "libpq's text printed with escapes: $err";; esac

# A server elsewhere must prove who it is before it gets a password: one that refuses TLS
# and asks for the password in clear (a man in the middle) gets nothing, unless the
# connection string names its sslmode. 0.0.0.0 reaches this machine, but is no loopback
# address.
python3 "$tools/fake_postgres.py" "$work/fake.port" "$work/fake.log" &
fake=$!
for _ in $(seq 100); do [ -s "$work/fake.port" ] && break; sleep 0.1; done
fake_port=$(cat "$work/fake.port")
if python3 -c "import socket,sys; socket.create_connection(('0.0.0.0', int(sys.argv[1])), 2).close()" "$fake_port" 2>/dev/null; then
  : >"$work/fake.log"
  set +e; err=$("$corvane" register --db "postgresql://corvane:$password@0.0.0.0:$fake_port/fleet" machines 2>&1); status=$?; set -e
  [ "$status" = 1 ] || fail "a server that refuses TLS: status $status, not 1"
  expect_contains "$err" "sslmode=verify-full" "a server that refuses TLS"
  [ ! -s "$work/fake.log" ] || fail "the password went in clear to a server elsewhere"
  "$corvane" register --db "postgresql://corvane:$password@0.0.0.0:$fake_port/fleet?sslmode=prefer" machines >/dev/null 2>&1 || true
  grep -qx "$password" "$work/fake.log" || fail "an sslmode the connection string names was not taken"
else
  echo "SKIP (part): 0.0.0.0 does not reach this machine; no check of sslmode=verify-full"
fi
kill "$fake" 2>/dev/null || true

# What a database may not keep as it is: a long value, 999 emoji, a file name that is not
# UTF-8, disks that differ after a NUL. The same machines, histories and verdicts as SQLite.
for d in values hashed busy shared; do PGPASSWORD=$password sql postgres "CREATE DATABASE $d"; done
on_server=$(register_values_transcript "$(url values)")
in_file=$(register_values_transcript "$work/values.sqlite3")
[ "$on_server" = "$in_file" ] || fail "hard values differ: $on_server // $in_file"
expect_contains "$in_file" '"disk_identifier":"WD\u0000A"' "a NUL kept"
expect_contains "$in_file" "add: 0" "all hard values added"
expect_contains "$in_file" '"verdict":"unchanged"' "a NUL-holding report checked"
# A register made with B-tree indexes gets hash indexes at the next add, and takes them.
"$corvane" register --db "$(url hashed)" add "$work/check/same.kik" >/dev/null
for i in machines_disk:machines:disk machines_volume:machines:volume machines_computer:machines:computer \
  machines_product:machines:product reports_disk:reports:disk; do
  IFS=: read -r name table column <<<"$i"
  PGPASSWORD=$password sql hashed "DROP INDEX $name; CREATE INDEX $name ON $table ($column)"
done
"$corvane" register --db "$(url hashed)" add "$work/hard-values/in" >/dev/null ||
  fail "a register with B-tree indexes did not take a long value"

# A writer reads its input before it locks the register: a report still being typed keeps
# no one waiting. A writer waits for another at most as long as it is told, then says so.
"$corvane" register --db "$(url busy)" add "$work/check/same.kik" >/dev/null
{ sleep 6; cat "$work/check/moved.kik"; } | "$corvane" register --db "$(url busy)" add - >"$work/typed.out" 2>&1 &
typed=$!
sleep 1
PGOPTIONS="-c lock_timeout=2000" "$corvane" register --db "$(url busy)" add "$work/check/user.kik" >/dev/null ||
  fail "an add waited for a report still being typed"
wait "$typed" || fail "the typed report was not added: $(cat "$work/typed.out")"
python3 "$tools/fleet_mailbox.py" bulk "$work/large.mbox" 0 20000
# The leak check of the sanitizer build is left out of this one long add: its thread that
# stops the process at exit has crashed on this loaded machine (a fault of the check, not of
# the add), and the shorter adds above and below check the same code for leaks.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$corvane" register --db "$(url busy)" add --mailbox "$work/large.mbox" >"$work/holder.out" 2>&1 &
holder=$!
for _ in $(seq 300); do
  [ "$(PGPASSWORD=$password sql postgres "SELECT COUNT(*) FROM pg_locks l JOIN pg_database d ON d.oid = l.database WHERE l.locktype = 'advisory' AND l.granted AND d.datname = 'busy'")" = 1 ] && break
  sleep 0.1
done
set +e; err=$(PGOPTIONS="-c lock_timeout=1000" "$corvane" register --db "$(url busy)" add "$work/check/nodisk.kik" 2>&1); status=$?; set -e
[ "$status" = 1 ] || fail "an add while another writes: status $status, not 1"
case "$err" in *"the register is busy (another add since "[0-2][0-9]:[0-5][0-9]")"*) ;;
  *) fail "a busy register: $err";; esac
wait "$holder" || fail "the add that held the register failed: $(cat "$work/holder.out")"

# One role per member, as the documentation sets it up: each acts as the register's owner.
PGPASSWORD=$password sql postgres "CREATE ROLE support NOLOGIN; CREATE ROLE ana LOGIN PASSWORD 'ana-pw' IN ROLE support; CREATE ROLE bea LOGIN PASSWORD 'bea-pw' IN ROLE support; ALTER DATABASE shared OWNER TO support"
for member in ana bea; do
  PGPASSWORD=$password sql postgres "ALTER ROLE $member IN DATABASE shared SET role = support"
done
member_url() { echo "postgresql://$1:$1-pw@/shared?host=$pg&port=$port"; }
"$corvane" register --db "$(member_url ana)" add "$work/check/same.kik" >/dev/null || fail "the first member could not add"
"$corvane" register --db "$(member_url bea)" add "$work/check/unknown.kik" >/dev/null || fail "another member could not add"
[ "$("$corvane" register --db "$(member_url ana)" --csv machines | wc -l)" = 3 ] || fail "the members' machines"

# Refused and left as they were: a newer schema, another program's tables.
"$corvane" register --db "$(url newer)" add "$work/check/user.kik" >/dev/null
PGPASSWORD=$password sql newer "UPDATE register_schema SET version = 3"
PGPASSWORD=$password sql other "CREATE TABLE reports (x integer)"
for d in newer other; do
  set +e; err=$("$corvane" register --db "$(url $d)" add "$work/check/same.kik" 2>&1); status=$?; set -e
  [ "$status" = 1 ] || fail "$d: status $status, not 1"
done
expect_contains "$err" "not a register: the database holds other data" "other tables"
[ "$(PGPASSWORD=$password sql newer 'SELECT COUNT(*) FROM reports')" = 1 ] || fail "newer: changed"
[ "$(PGPASSWORD=$password sql other "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'public'")" = 1 ] ||
  fail "other: tables were added"

# Four adds at once over overlapping mailboxes store exactly the reports of one run.
python3 "$tools/fleet_mailbox.py" bulk "$work/m1.mbox" 0 300
python3 "$tools/fleet_mailbox.py" bulk "$work/m2.mbox" 100 400
python3 "$tools/fleet_mailbox.py" bulk "$work/m3.mbox" 200 500
python3 "$tools/fleet_mailbox.py" bulk "$work/all.mbox" 0 500
pids=()
for m in m1 m2 m3 all; do
  "$corvane" register --db "$(url team)" add --mailbox "$work/$m.mbox" >"$work/$m.out" 2>&1 &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || fail "one of four adds at once failed: $(cat "$work"/*.out)"; done
"$corvane" register --db "$(url solo)" add --mailbox "$work/all.mbox" >/dev/null
[ "$(shape team)" = "$(shape solo)" ] || fail "four adds at once gave other machines than one add"
[ "$(PGPASSWORD=$password sql team 'SELECT COUNT(*) FROM reports')" = 1500 ] ||
  fail "four adds at once stored $(PGPASSWORD=$password sql team 'SELECT COUNT(*) FROM reports') reports, not 1500"

# A connection lost in the middle of an add leaves nothing of that input.
"$corvane" register --db "$(url lost)" add "$work/check/user.kik" >/dev/null
"$corvane" register --db "$(url lost)" add --mailbox "$work/large.mbox" >"$work/lost.out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ "$(PGPASSWORD=$password sql postgres "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = 'lost' AND xact_start IS NOT NULL")" != 0 ] && break
  sleep 0.1
done
sleep 1
PGPASSWORD=$password sql postgres "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = 'lost'" >/dev/null
set +e; wait "$pid"; status=$?; set -e
[ "$status" = 1 ] || fail "an add whose connection was lost: status $status, not 1"
expect_contains "$(cat "$work/lost.out")" "connection" "a lost connection"
[ "$(PGPASSWORD=$password sql lost 'SELECT COUNT(*) FROM reports')" = 1 ] || fail "a lost connection left part of a mailbox"
# A mailbox on a server, read into a register on a server: the fleet's machines as from its
# mbox, and the next run reads nothing.
source "$tools/dovecot.sh"
if dovecot_available; then
  start_dovecot support "$password"
  trap 'stop_dovecot; stop_server' EXIT
  deliver "$work/fleet.mbox"
  printf '#!/bin/sh\necho "%s"\n' "$password" > "$work/pass"
  chmod +x "$work/pass"
  PGPASSWORD=$password sql postgres "CREATE DATABASE mail"
  imap=(--imap "imaps://support@127.0.0.1:$imaps_port/INBOX" --cacert "$dovecot_cert"
    --password-command "$work/pass")
  set +e; out=$("$corvane" register --db "$(url mail)" --json add "${imap[@]}"); status=$?; set -e
  [ "$status" = 1 ] || fail "the fleet from the server: status $status, not 1"
  expect_json "the fleet from the server" "$out" '[.read, .new, .already_known, .failed]' '[13,11,1,1]'
  [ "$(shape mail)" = "$fleet_shape" ] || fail "the machines from the server are not those from the mbox"
  out=$("$corvane" register --db "$(url mail)" --json add "${imap[@]}") || fail "a second run failed"
  expect_json "a second run" "$out" '[.read, .new]' '[0,0]'
else
  echo "Dovecot is not installed: a mailbox on a server is not tried"
fi

# register serve on the server: pages while it runs, an error page while it is down, pages
# again once it is back, the same server process throughout.
cp "$(dirname "$binary_under_test")/libcorvane-serve.so" "$work/app/"
"$corvane" register --db "$(url fleet)" serve --listen 127.0.0.1:0 >"$work/serve.out" \
  2>"$work/serve.err" &
serve=$!
for _ in $(seq 300); do [ -s "$work/serve.out" ] && break; sleep 0.1; done
address=$(head -1 "$work/serve.out")
curl -s -c "$work/jar" -o /dev/null "$address" || fail "serve on PostgreSQL: $(cat "$work/serve.err")"
page() { curl -s -b "$work/jar" -o "$work/page" -w '%{http_code}' "${address%%\?*}$1"; }
[ "$(page machines/3)" = 200 ] || fail "serve on PostgreSQL: machine 3"
expect_contains "$(cat "$work/page")" "another user" "serve on PostgreSQL: a history in words"
"${as_server[@]}" "$pgbin/pg_ctl" -D "$pg/data" -m fast -w stop >/dev/null
[ "$(page "")" = 503 ] || fail "serve with its server down: not 503"
expect_contains "$(cat "$work/page")" "The register cannot be read" "serve with its server down"
"${as_server[@]}" "$pgbin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w -o \
  "-k $pg -c listen_addresses='' -p $port -c fsync=off -c full_page_writes=off" start >/dev/null
[ "$(page "")" = 200 ] || fail "serve with its server back: not 200"
kill -TERM "$serve"
wait "$serve" || fail "serve on PostgreSQL did not end cleanly at SIGTERM"
echo "register on PostgreSQL: all checks passed"
