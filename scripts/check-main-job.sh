#!/usr/bin/env bash
# Walks the README's main job as a newcomer would, on a machine without a
# display, and fails when any step of it does (CI runs it after the tests):
#   1. scripts/run.sh into a temporary prefix, in a temporary home, reusing
#      a build made already (the tests' build: nothing is built again);
#   2. a mail delivered with "mailhost deliver" becomes a ticket: its post,
#      its database row and the confirmation to the sender in outgoing/;
#   3. run.sh again reuses everything: no ticket, row, confirmation or line
#      of its summary doubled;
#   4. "mailhost quit" ends the mail host and Quillon and leaves no marker
#      post in the monitored folder.
#
# Usage: scripts/check-main-job.sh [BUILD]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$PWD/$build ;; esac

work=$(mktemp -d "${TMPDIR:-/tmp}/quillon-main-job-XXXXXX")
prefix=$work/prefix
# A home of its own, and no display: the job must find its way as a
# newcomer on a server would.
export HOME=$work/home
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME \
  MAILHOST_PROFILE QUILLON_PREFIX QUILLON_BUILD QUILLON_REGISTRY QUILLON_APP_PATH

progdir=$prefix/lib/quillon
mailhost=$progdir/mailhost
export MAILHOST_PROFILE=$HOME/.local/share/quillon/mailhost
logs=$HOME/.local/state/quillon
helpdesk='\\Public Folders\All Public Folders\Helpdesk'
monitored='\\Public Folders\All Public Folders\Support requests'
marker="Folder is being monitored by Quillon for Outlook"
subject="Main job check: the projector in room 4 shows no picture"

step() { printf '\n== %s\n' "$*"; }

# The processes the job left running belong to this home alone: each holds
# a lock named by its process id in the private runtime folder.
our_processes() {
  local lock
  for lock in "$XDG_RUNTIME_DIR"/quillon/instances-*/*.lock; do
    [ -e "$lock" ] || continue
    flock -n "$lock" true 2>/dev/null || basename "$lock" .lock
  done
}

finish() {
  local rc=$?
  if [ -x "$mailhost" ]; then "$mailhost" quit >/dev/null 2>&1 || true; fi
  local pid
  for pid in $(our_processes); do kill "$pid" 2>/dev/null || true; done
  if ((rc != 0)); then
    echo "check-main-job: FAILED (the logs follow)" >&2
    for log in "$logs"/*.log; do
      [ -e "$log" ] || continue
      echo "---- $log (last lines)" >&2
      tail -n 40 "$log" >&2
    done
  fi
  rm -rf -- "$work"
  exit "$rc"
}
trap finish EXIT

fail() {
  echo "check-main-job: $*" >&2
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.5
  done
}

sql() { sqlite3 -batch -noheader "$progdir/Quillon.mdb" "$1"; }
# The mail still waiting in the monitored folder (the marker post aside).
waiting() { "$mailhost" list --folder "$monitored" | grep -v -F "$marker" | grep -c . || true; }
no_waiting() { [ "$(waiting)" -eq 0 ]; }
ticket_posts() { "$mailhost" list --folder "$helpdesk" | awk -F'\t' '$2 == "IPM.Post.HelpDesk.Ticket.8"' | grep -c . || true; }
outgoing() { find "$MAILHOST_PROFILE/outgoing" -type f 2>/dev/null | wc -l; }
nothing_runs() { [ -z "$(our_processes)" ]; }

# The lines of a summary under its headings: no line may come twice.
check_summary() {
  local out=$1
  grep -q "^Tickets in the helpdesk folder:" "$out" || fail "the summary lists no tickets"
  grep -q "^Made from mail" "$out" || fail "the summary lists no tickets made from mail"
  local doubled
  doubled=$(grep '^  ticket ' "$out" | sort | uniq -d)
  [ -z "$doubled" ] || fail "the summary lists a line twice: $doubled"
}

step "scripts/run.sh --prefix $prefix --build $build (no display, fresh home)"
"$root/scripts/run.sh" --prefix "$prefix" --build "$build" | tee "$work/run1.txt"
check_summary "$work/run1.txt"
grep -q "no display" "$work/run1.txt" || fail "the job does not say that it runs without a display"
[ "$(waiting)" -eq 0 ] || fail "sample mail still waits in \"Support requests\""
posts=$(ticket_posts)
((posts == 3)) || fail "the helpdesk folder holds $posts tickets after the first run, not 3"
"$mailhost" list --folder "$monitored" | grep -q -F "$marker" || fail "no running Quillon watches \"Support requests\""

step "mailhost deliver: a new mail becomes a ticket"
cat >"$work/check.eml" <<EOF
From: Check Sender <check.sender@example.com>
To: Helpdesk <helpdesk@example.com>
Subject: $subject
Date: Mon, 14 Dec 2026 10:00:00 +0000
Message-ID: <main-job-check@example.com>
MIME-Version: 1.0
Content-Type: text/plain; charset=utf-8

Hello support,

the projector in room 4 shows "no signal" with every laptop.

Check Sender
EOF
sent_before=$(outgoing)
"$mailhost" deliver --folder "$monitored" "$work/check.eml" >/dev/null
wait_for 120 no_waiting || fail "the delivered mail was not taken from \"Support requests\""
ticket_row() { sql "SELECT intTicketID FROM tblTickets WHERE strTicketSubject = '$subject';"; }
has_row() { [ -n "$(ticket_row)" ]; }
wait_for 60 has_row || fail "no database row for the delivered mail"
rows=$(ticket_row | wc -l)
((rows == 1)) || fail "the delivered mail has $rows database rows"
number=$(ticket_row)
echo "ticket $number: database row"
"$mailhost" list --folder "$helpdesk" --json | grep -q "\"Ticket ID\": \"$number\"" ||
  fail "no ticket post with the number $number in the helpdesk folder"
"$mailhost" list --folder "$helpdesk" | awk -F'\t' -v s="$subject" '$4 == s' | grep -q . ||
  fail "no ticket post with the subject \"$subject\""
echo "ticket $number: post in the helpdesk folder"
confirmed() { grep -l -r -F "ticket $number" "$MAILHOST_PROFILE/outgoing" 2>/dev/null | xargs -r grep -l -F "check.sender@example.com" | grep -q .; }
wait_for 60 confirmed || fail "no confirmation of ticket $number to check.sender@example.com in outgoing/"
echo "ticket $number: confirmation in outgoing/"
check_row_count=$(sql "SELECT COUNT(*) FROM tblTickets;")
posts=$(ticket_posts)
sent=$(outgoing)
((sent == sent_before + 1)) || fail "$((sent - sent_before)) mails went out for one ticket"

step "scripts/run.sh again: everything reused, nothing doubled"
"$root/scripts/run.sh" --prefix "$prefix" --build "$build" | tee "$work/run2.txt"
check_summary "$work/run2.txt"
grep -q "^Using the demo profile" "$work/run2.txt" || fail "the second run did not reuse the demo profile"
[ "$(sql "SELECT COUNT(*) FROM tblTickets;")" = "$check_row_count" ] || fail "the second run added database rows"
[ "$(ticket_posts)" = "$posts" ] || fail "the second run changed the number of tickets"
[ "$(outgoing)" = "$sent" ] || fail "the second run sent mail"
grep -q -F "$subject" "$work/run2.txt" || fail "the second run's summary does not list ticket $number"

step "mailhost quit ends both and leaves no marker post"
"$mailhost" quit >/dev/null
wait_for 60 nothing_runs || fail "still running after mailhost quit: $(our_processes | tr '\n' ' ')"
if "$mailhost" list --folder "$monitored" | grep -q -F "$marker"; then
  fail "a marker post is left in \"Support requests\""
fi
echo
echo "check-main-job: the main job works"
