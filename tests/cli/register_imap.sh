# corvane register add --imap against a real Dovecot of the test's own: the fleet added from
# the server as from its mbox, then only what is new, nothing marked seen on the server; a
# wrong password, an unverifiable certificate, a missing mailbox and a password in the URL
# refused; a connection killed in the middle of a mailbox, completed by the next run.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/../tools/register_scenario.sh"
source "$(dirname "$0")/../tools/dovecot.sh"
command -v jq >/dev/null || { echo "SKIP: jq is not installed"; exit 77; }
command -v sqlite3 >/dev/null || { echo "SKIP: sqlite3 is not installed"; exit 77; }
dovecot_available || { echo "SKIP: Dovecot (dovecot-imapd) or openssl is not installed"; exit 77; }
cp "$(dirname "$binary_under_test")/libcorvane-mailbox.so" "$work/app/"
tools="$(dirname "$0")/../tools"

password='Pw-9f27!x'
start_dovecot support "$password"
trap 'stop_dovecot; rm -rf "$work"' EXIT
python3 "$tools/fleet_mailbox.py" scenario "$work/fleet.mbox"
deliver "$work/fleet.mbox"
url="imaps://support@127.0.0.1:$imaps_port/INBOX"
db="$work/imap.sqlite3"
printf '#!/bin/sh\necho "%s"\necho not-this-line\n' "$password" > "$work/pass"
chmod +x "$work/pass"
said="$work/said"  # everything the program printed, searched for the password at the end
add() {  # status-variable args...
  local -n into=$1
  shift
  set +e
  "$corvane" register --db "$db" add "$@" >"$work/out" 2>"$work/err"
  into=$?
  set -e
  cat "$work/out" "$work/err" >>"$said"
}
count() { sqlite3 "$db" 'SELECT COUNT(*) FROM reports'; }

# The fleet from the server: what the mbox gives, through --password-command.
add status --json --imap "$url" --cacert "$dovecot_cert" --password-command "$work/pass"
[ "$status" = 1 ] || fail "the fleet with a damaged record: status $status, not 1: $(cat "$work/err")"
out=$(cat "$work/out")
expect_json "from the server" "$out" '[.read, .new, .already_known, .failed, .new_machines, .conflicts]' \
  '[13,11,1,1,6,1]'
expect_json "from the server" "$out" '[.failures[] | [.message_id, .uid, .path]]' \
  "[[\"bad@example.com\",13,\"$url\"]]"
"$corvane" register --db "$work/mbox.sqlite3" add --mailbox "$work/fleet.mbox" >/dev/null 2>&1 || true
[ "$(reg --json machines | jq -c .machines)" = \
  "$("$corvane" register --db "$work/mbox.sqlite3" --json machines | jq -c .machines)" ] ||
  fail "the machines from the server are not those from the mbox"
expect_json "where a report came from" "$(reg --json history --computer PC-3)" \
  '[.machines[].reports[].source | [.path, .uid, .message_id]]' \
  "[[\"$url\",3,\"pc3-a@example.com\"],[\"$url\",9,\"pc3-b@example.com\"],[\"$url\",12,\"pc3-c@example.com\"]]"
expect_contains "$(reg history 3)" "from $url: message UID 9 <pc3-b@example.com>" "history in words"

# The next run reads nothing (the password from ~/.netrc now); two new messages alone after.
printf 'machine 127.0.0.1 login support password %s\n' "$password" > "$HOME/.netrc"
chmod 600 "$HOME/.netrc"
add status --json --imap "$url" --cacert "$dovecot_cert"
[ "$status" = 0 ] || fail "a second run: status $status: $(cat "$work/err")"
expect_json "a second run" "$(cat "$work/out")" '[.read, .new, .already_known, .failed]' '[0,0,0,0]'
python3 "$tools/fleet_mailbox.py" bulk "$work/new.mbox" 5000 5001
deliver "$work/new.mbox" INBOX 2
add status --imap "$url" --cacert "$dovecot_cert"
[ "$status" = 0 ] || fail "a third run: status $status: $(cat "$work/err")"
[ "$(cat "$work/out")" = "2 read, 2 new, 0 already known, 0 failed; 1 new machine, 0 conflicts held" ] ||
  fail "the third run: $(cat "$work/out")"
# Read-only: no message became \Seen (Maildir keeps the flags in the file names).
messages=$(find "$dovecot_mail/new" "$dovecot_mail/cur" -type f | wc -l)
[ "$messages" = 15 ] || fail "the mailbox holds $messages messages, not 15"
seen=$(find "$dovecot_mail/new" "$dovecot_mail/cur" -type f -name '*:2,*S*' | wc -l)
[ "$seen" = 0 ] || fail "$seen messages were marked seen on the server"
# The mailbox rebuilt on the server (a new UIDVALIDITY): all is read again, what is stored
# counts as known.
rm -f "$dovecot_mail"/dovecot-uidlist "$dovecot_mail"/dovecot.index* "$dovecot_mail"/dovecot.list.index*
add status --json --imap "$url" --cacert "$dovecot_cert"
[ "$status" = 1 ] || fail "after a new UIDVALIDITY: status $status, not 1 (the damaged record)"
expect_json "after a new UIDVALIDITY" "$(cat "$work/out")" '[.read, .new, .already_known, .failed]' \
  '[15,0,14,1]'

# Refused, with the register unchanged: a wrong password, a certificate that cannot be
# verified, a mailbox that does not exist, a server that is down.
before=$(count)
printf '#!/bin/sh\necho wrong-password\n' > "$work/wrong"
chmod +x "$work/wrong"
while IFS='|' read -r what args message; do
  eval "set -- $args"
  add status "$@"
  [ "$status" = 1 ] || fail "$what: status $status, not 1"
  expect_contains "$(cat "$work/err")" "$message" "$what"
  [ "$(count)" = "$before" ] || fail "$what: the register changed"
done <<TABLE
wrong password|--imap "$url" --cacert "$dovecot_cert" --password-command "$work/wrong"|cannot log in as support: the server refused the user name or password
no CA for the certificate|--imap "$url"|the server's certificate cannot be verified
missing mailbox|--imap "imaps://support@127.0.0.1:$imaps_port/Nowhere" --cacert "$dovecot_cert"|the mailbox Nowhere cannot be opened
server down|--imap "imaps://support@127.0.0.1:$(free_port)/INBOX" --cacert "$dovecot_cert"|cannot connect to the server
TABLE
# A password in the URL is a usage error, said without the URL.
for json in "" --json; do
  add status $json --imap "imaps://support:$password@127.0.0.1:$imaps_port/INBOX"
  [ "$status" = 2 ] || fail "a password in the URL: status $status, not 2"
  expect_contains "$(cat "$work/out" "$work/err")" "the URL carries a password" "a password in the URL"
done

# A connection killed in the middle of a mailbox: what was added stays, the next run adds the
# rest, and the machines are those of the whole mailbox.
python3 "$tools/fleet_mailbox.py" bulk "$work/bulk.mbox" 0 1500
deliver "$work/bulk.mbox" Bulk
bulk="imaps://support@127.0.0.1:$imaps_port/Bulk"
"$corvane" register --db "$db" add --imap "$bulk" --cacert "$dovecot_cert" >"$work/out" 2>"$work/err" &
pid=$!
for i in $(seq 600); do
  [ "$(sqlite3 "$db" "SELECT COUNT(*) FROM imap_mailboxes WHERE mailbox = 'Bulk'" 2>/dev/null)" = 1 ] && break
  sleep 0.1
done
imap_processes=$(pgrep -P "$dovecot_pid" -x imap || true)
[ -n "$imap_processes" ] || fail "no IMAP session to kill"
kill -KILL $imap_processes
set +e; wait "$pid"; status=$?; set -e
cat "$work/out" "$work/err" >>"$said"
[ "$status" = 1 ] || fail "a killed connection: status $status, not 1: $(cat "$work/err")"
expect_contains "$(cat "$work/err")" "the connection to the server was lost" "a killed connection"
partial=$(sqlite3 "$db" "SELECT COUNT(*) FROM reports r JOIN inputs i ON i.id = r.input WHERE i.input = '$bulk'")
[ "$partial" -gt 0 ] && [ "$partial" -lt 4500 ] || fail "a killed connection kept $partial reports"
add status --json --imap "$bulk" --cacert "$dovecot_cert"
[ "$status" = 0 ] || fail "the run after a killed connection: status $status: $(cat "$work/err")"
expect_json "the run after a killed connection" "$(cat "$work/out")" '.new + .already_known' \
  "$((4500 - partial))"
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM reports r JOIN inputs i ON i.id = r.input WHERE i.input = '$bulk'")" = 4500 ] ||
  fail "the mailbox was not completed"
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM machines WHERE disk BETWEEN 'WD-000000' AND 'WD-001499'")" = 1500 ] ||
  fail "the machines of the mailbox are not 1,500"

# A hostile server: a flood of 200,000 UIDs, then a literal announced at a terabyte, then a
# line that never ends. Each run stops with status 1 and says why, in bounded memory; the
# messages read before are kept and the next run goes on after the refused one.
python3 "$tools/hostile_imap.py" "$work/port" 200000 good good literal line &
hostile=$!
trap 'kill $hostile 2>/dev/null; stop_dovecot; rm -rf "$work"' EXIT
for i in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
hostile_url="imap://support@127.0.0.1:$(cat "$work/port")/INBOX"
peak() {  # the peak memory (KiB) of the command, which sets $status
  set +e
  python3 -c 'import resource, subprocess, sys
status = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL).returncode
print(status, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@" 2>"$work/err" >"$work/peak"
  set -e
  read -r status kib < "$work/peak"
  cat "$work/err" >>"$said"
}
for expected in "sent message UID 3 larger than it said" "a line longer than 65536 bytes"; do
  peak "$corvane" register --db "$work/hostile.db" add --imap "$hostile_url" --password-command "$work/pass"
  [ "$status" = 1 ] || fail "a hostile server: status $status, not 1"
  expect_contains "$(cat "$work/err")" "$expected" "a hostile server"
  [ "$kib" -lt 400000 ] || fail "a hostile server took $kib KiB"
  [ "$(sqlite3 "$work/hostile.db" 'SELECT COUNT(*) FROM reports; SELECT last_uid FROM imap_mailboxes')" = $'2\n3' ] ||
    fail "a hostile server: the reports or the progress kept are not those of UIDs 1 to 3"
done

case "$(cat "$said")" in *"$password"*) fail "the password was printed";; esac
echo "register add --imap: all checks passed"
