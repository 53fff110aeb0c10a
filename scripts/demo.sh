#!/usr/bin/env bash
# The demo helpdesk of the main job, on the programs installed in a prefix
# (scripts/run.sh installs them, then runs this):
#   - a demo mail profile, made once or reused (--reset makes it anew and
#     removes the database): a public helpdesk folder whose home page is the
#     program folder's "Quillon.htm", the ticket form published in it, and a
#     public folder "Support requests" that the helpdesk monitors;
#   - the add-in registered by its set-up program;
#   - the helpdesk prepared without dialogs by the demo preparer (database,
#     example lists, the monitored folder, a confirmation mail, mail
#     subfolders on), unless --first-run leaves that to Quillon's first run
#     and to Settings;
#   - the mail host (its windows where there is a display; without one it
#     and every other program here run offscreen), its explorer on the
#     Inbox and, once the add-in has loaded, on the helpdesk folder; then
#     Quillon from the program folder;
#   - on a new profile the sample mails of resources/demo/mail, delivered
#     once Quillon's window exists (by a later run when this one stops
#     before);
#   - what became of them, where everything is, and what to try next
#     (with the monitored folder to set while the helpdesk has none).
# Quillon's first run is a person's dialog: the job waits for it as long as
# Quillon runs, however long its questions stay open.
# The mail host and Quillon keep running after this script ends
# ("mailhost quit" ends both). Every program starts with an argument list.
#
# Usage: demo.sh --prefix DIR --tools DIR [--reset] [--first-run]
#   --tools DIR  the built demo tooling (the preparer)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=""
tools=""
reset=0
first_run=0
while (($#)); do
  case $1 in
    --prefix) prefix=$2; shift 2 ;;
    --tools) tools=$2; shift 2 ;;
    --reset) reset=1; shift ;;
    --first-run) first_run=1; shift ;;
    *) echo "demo.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$prefix" ] && [ -n "$tools" ] || { echo "usage: demo.sh --prefix DIR --tools DIR [--reset] [--first-run]" >&2; exit 2; }

progdir=$prefix/lib/quillon
mailhost=$progdir/mailhost
samples=$root/resources/demo/mail
[ -x "$mailhost" ] && [ -x "$progdir/Quillon" ] || { echo "demo.sh: no Quillon installed in $progdir" >&2; exit 1; }

user=${QUILLON_DEMO_USER:-$(id -un)}
address=$user@helpdesk.example.com
export MAILHOST_PROFILE=${MAILHOST_PROFILE:-${XDG_DATA_HOME:-$HOME/.local/share}/quillon/mailhost}
logs=${XDG_STATE_HOME:-$HOME/.local/state}/quillon
mkdir -p "$logs"

inbox="\\\\Mailbox - $user\\Inbox"
helpdesk="\\\\Public Folders\\All Public Folders\\Helpdesk"
monitored="\\\\Public Folders\\All Public Folders\\Support requests"
marker="Folder is being monitored by Quillon for Outlook"
ticket_class="IPM.Post.HelpDesk.Ticket.8"
display=1
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || display=0
# Without a display every program started here (the mail host, the add-in's
# set-up, the preparer, Quillon) runs on Qt's offscreen platform.
if ((!display)) && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi

if ((first_run && !display)); then
  echo "demo.sh: --first-run needs a display: Quillon asks for the database in a window" >&2
  exit 1
fi

# ---- helpers ---------------------------------------------------------------

# The per-user runtime folder the programs keep their instance locks and
# window endpoints in.
# (XDG_RUNTIME_DIR when it is a 0700 folder of this user, else a folder
# under the user's own cache folder, as the programs choose it.)
runtime=${XDG_RUNTIME_DIR:-}
if [ -z "$runtime" ] || [ ! -d "$runtime" ] || [ ! -O "$runtime" ] ||
   [ "$(stat -c %a "$runtime")" != 700 ]; then
  runtime=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.cache/quillon-runtime-$(hostname)
fi
runtime=$runtime/quillon

# True while a process of the program runs for this user (it holds a lock
# file in the program's instance folder for its whole life).
running() {
  local lock
  for lock in "$runtime/instances-$1"/*.lock; do
    [ -e "$lock" ] || continue
    flock -n "$lock" true 2>/dev/null || return 0
  done
  return 1
}

# True while the window with this caption listens (its endpoint is named by
# the caption's hash).
window_exists() {
  local hash
  hash=$(printf '%s' "$1" | sha256sum | cut -c1-32)
  [ -S "$runtime/windows/$hash" ]
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

not() { ! "$@"; }

# A folder's items, one line each: message class, ticket number (the
# "Ticket ID" property; empty when there is none), billing information,
# sender and subject, separated by TAB.
folder_items() {
  "$mailhost" list --folder "$1" --json | awk '
    function value(line) {
      sub(/^[^:]*": /, "", line); sub(/,$/, "", line)
      if (line ~ /^".*"$/) line = substr(line, 2, length(line) - 2)
      gsub(/\\"/, "\"", line); gsub(/\t/, " ", line)
      return line == "null" ? "" : line
    }
    /^    \{/ { c = t = b = n = s = ""; next }
    /^        "messageClass": / { c = value($0) }
    /^        "billing": / { b = value($0) }
    /^        "senderName": / { n = value($0) }
    /^        "subject": / { s = value($0) }
    tolower($0) ~ /^            "ticket id": / { t = value($0) }
    /^    \}/ { print c "\t" t "\t" b "\t" n "\t" s }'
}

# True while QuillonExampleData runs from the program folder: Quillon's
# first run starts it there (its process exists once Quillon has ended).
example_data_runs() {
  local proc
  for proc in /proc/[0-9]*; do
    [ "$proc/exe" -ef "$progdir/QuillonExampleData" ] && [ "$proc/cwd" -ef "$progdir" ] && return 0
  done
  return 1
}

# True when the program folder holds a database (an Access file, or the
# file naming a SQL Server database).
database_exists() { [ -e "$progdir/Quillon.mdb" ] || [ -s "$progdir/DBConnection.txt" ]; }

# True when the helpdesk monitors "Support requests" (read from the Access
# file; a SQL Server database is taken to monitor it).
monitoring() {
  [ -e "$progdir/Quillon.mdb" ] && command -v sqlite3 >/dev/null || return 0
  sqlite3 -batch -noheader -readonly "$progdir/Quillon.mdb" \
    "SELECT strPropValue FROM tblOtherSettings WHERE strPropName = 'EmailFolders';" 2>/dev/null |
    grep -q -F "Support requests"
}

# The items of a folder other than the monitor's marker post.
waiting_mail() { "$mailhost" list --folder "$1" | grep -v -F "$marker" | grep -c . || true; }
no_waiting_mail() { [ "$(waiting_mail "$1")" -eq 0 ]; }

# Delivers mail files into a folder; a refused file is named by mailhost
# and the demo goes on without it.
deliver() {
  "$mailhost" deliver --folder "$@" >/dev/null || echo "demo.sh: a sample mail was refused (named above)" >&2
}

# Starts a program of the program folder on its own (it outlives this
# script), its output appended to its log; sets started_pid.
start_detached() {
  local log=$1
  shift
  (cd "$progdir" && exec setsid "$@" >>"$log" 2>&1 </dev/null) &
  started_pid=$!
}

# ---- the previous run --------------------------------------------------------

if "$mailhost" quit >/dev/null 2>&1; then
  echo "Ended the mail host of the previous run (its Quillon ends with it)."
fi
if running quillon && ! wait_for 30 not running quillon; then
  pids=$(cd "$runtime/instances-quillon" && ls -- *.lock 2>/dev/null | sed 's/\.lock$//' | tr '\n' ' ')
  echo "demo.sh: Quillon still runs for $user (process $pids); end it (kill PID) and run again" >&2
  exit 1
fi

if ((reset)); then
  rm -rf -- "$MAILHOST_PROFILE"
  rm -f -- "$progdir/Quillon.mdb" "$progdir/DBConnection.txt" "$progdir/QuillonSettings.lng" "$progdir/Brannock.cub"
  echo "Reset: removed the demo profile $MAILHOST_PROFILE and the database in $progdir"
fi

# ---- the demo profile ---------------------------------------------------------

# A new profile waits for its sample mails until a run delivers them (this
# one, or a later one when this one stops before Quillon runs).
samples_pending=$MAILHOST_PROFILE/demo-samples-pending
if "$mailhost" list --folder "$inbox" >/dev/null 2>&1; then
  echo "Using the demo profile in $MAILHOST_PROFILE"
else
  "$mailhost" profile create --user "$user" --address "$address" >/dev/null
  # The home page as the system writes a program folder's file: "file:",
  # the folder, "\" and the page.
  "$mailhost" folder create "$helpdesk" --home-page "file:$progdir\\Quillon.htm" --default-item-type 6 >/dev/null
  "$mailhost" folder create "$monitored" >/dev/null
  : >"$samples_pending"
  echo "Created the demo profile in $MAILHOST_PROFILE"
fi
# The ticket form beside the programs; publishing it again brings an older
# profile up to date.
"$mailhost" form publish "$progdir/QuillonForm.fdm" --folder "$helpdesk" >/dev/null
# The add-in, registered for this user by its set-up program (twice equals once).
"$progdir/QuillonClientTools" >/dev/null

# ---- the mail host --------------------------------------------------------------

host_log=$logs/mailhost.log
: >"$host_log"
start_detached "$host_log" "$mailhost" run
host_pid=$started_pid
if ! wait_for 30 grep -q "^mailhost: running" "$host_log"; then
  cat "$host_log" >&2
  echo "demo.sh: the mail host did not start (log: $host_log)" >&2
  exit 1
fi
if ! grep -q "^mailhost: add-in QuillonClientTools.Connect loaded" "$host_log"; then
  grep "^mailhost: add-in" "$host_log" >&2 || true
  echo "demo.sh: the mail host did not load the Quillon add-in (log: $host_log)" >&2
fi

# ---- the helpdesk, prepared as a person would through the dialogs ------------------

database=0
if database_exists; then
  database=1
  ((!first_run)) || echo "--first-run: the program folder has a database already; add --reset for a first run."
fi
if ((!database && !first_run)); then
  QUILLON_APP_PATH=$progdir timeout 120 "$tools/QuillonDemoPreparer" \
    --monitored-folder "$monitored" \
    --subject "Your helpdesk ticket: [SUBJECT] {[TICKETID]}" \
    --message $'Thank you for your mail. It is now helpdesk ticket [TICKETID]; keep {[TICKETID]} in the subject of any reply about it.\r\n\r\nYour mail:\r\n[BODY]' ||
    { echo "demo.sh: the demo preparer failed" >&2; exit 1; }
fi

# The add-in follows the explorer from its start: the switch it sees makes
# the helpdesk folder's ribbon controls appear.
"$mailhost" show --folder "$helpdesk"

# A marker post that no running Quillon owns (left by one that was killed)
# would keep the folder from being watched.
if ! running quillon; then
  removed=$("$mailhost" delete --folder "$monitored" --subject "$marker")
  if [ "$removed" != 0 ]; then
    echo "Removed $removed stale marker post(s) from \"Support requests\": no running Quillon owned them."
  fi
fi

# ---- Quillon ------------------------------------------------------------------------

quillon_log=$logs/Quillon.log
window="Client Window - Quillon process"

# Waits while Quillon runs until its window exists; fails when Quillon ended
# first. Its questions wait for a person, so there is no time limit, except
# without a display, where nobody can answer one.
wait_for_window() {
  local deadline=$((SECONDS + 300))
  until window_exists "$window"; do
    kill -0 "$quillon_pid" 2>/dev/null || return 1
    ((display || SECONDS < deadline)) || return 1
    sleep 0.2
  done
  kill -0 "$quillon_pid" 2>/dev/null
}

start_detached "$quillon_log" ./Quillon
quillon_pid=$started_pid
if ((first_run && !database)); then
  echo "Quillon's first run: choose where the database goes in its window (\"Access\" keeps it in $progdir)."
  while kill -0 "$quillon_pid" 2>/dev/null; do sleep 0.5; done
  # A ticked example-data box starts QuillonExampleData; its end refreshes
  # the helpdesk folder, which would end a Quillon started before.
  if example_data_runs; then
    echo "QuillonExampleData runs: review the example lists, press OK, then make tickets or cancel."
    while example_data_runs; do sleep 0.5; done
  fi
  if ! database_exists; then
    echo "demo.sh: Quillon's first run ended without a database (its database window was closed)." >&2
    echo "Run scripts/run.sh --first-run again to choose one, or scripts/run.sh to have the demo prepare it." >&2
    exit 1
  fi
  start_detached "$quillon_log" ./Quillon
  quillon_pid=$started_pid
fi
if ! wait_for_window; then
  tail -n 20 "$quillon_log" >&2 || true
  if kill -0 "$quillon_pid" 2>/dev/null; then
    echo "demo.sh: Quillon did not open its window \"$window\" within 300 s (log: $quillon_log)" >&2
  else
    echo "demo.sh: Quillon ended before it opened its window \"$window\" (log: $quillon_log)" >&2
  fi
  exit 1
fi
echo "Quillon runs beside the mail host."

# ---- sample mail (once per profile) ----------------------------------------------------

if [ -e "$samples_pending" ]; then
  deliver "$monitored" "$samples/1-printer.eml" "$samples/2-attachment.eml" "$samples/3-letters.eml"
  if monitoring; then
    wait_for 60 no_waiting_mail "$monitored" || true
    # The reply names ticket 1, the first sample's ticket in a new database.
    deliver "$monitored" "$samples/4-reply.eml"
    wait_for 60 no_waiting_mail "$monitored" || true
  else
    deliver "$monitored" "$samples/4-reply.eml"
  fi
  deliver "$inbox" "$samples/inbox-calendar.eml"
  rm -f -- "$samples_pending"
  echo "Delivered four sample mails into \"Support requests\" and one into the Inbox."
fi

# ---- what there is now -------------------------------------------------------------------

echo
# The open tickets by number, one line each (a post without a number yet,
# a new ticket not saved, is counted apart), and the tickets among them
# that were made from mail.
helpdesk_items=$(folder_items "$helpdesk")
tickets=$(printf '%s\n' "$helpdesk_items" | awk -F'\t' -v cls="$ticket_class" \
  '$1 == cls && $2 != "" && !seen[$2]++ { print $2 "\t" $5 }' | sort -n -t$'\t' -k1,1)
unnumbered=$(printf '%s\n' "$helpdesk_items" | awk -F'\t' -v cls="$ticket_class" '$1 == cls && $2 == ""' | grep -c . || true)
echo "Tickets in the helpdesk folder:"
if [ -n "$tickets" ]; then
  printf '%s\n' "$tickets" | awk -F'\t' '{ print "  ticket " $1 ": " $2 }'
elif [ "$unnumbered" = 0 ]; then
  echo "  (none yet)"
fi
if [ "$unnumbered" != 0 ]; then
  echo "  and $unnumbered new ticket(s) without a number yet (numbered when first saved)"
fi
converted=$(folder_items "$monitored\\Converted" 2>/dev/null |
  awk -F'\t' 'NR == FNR { if ($1 != "") open[$1] = 1; next } ($3 in open) && !seen[$3]++ { print "  ticket " $3 ": " $5 " (from " $4 ")" }' \
    <(printf '%s\n' "$tickets") - | sort -n -k2,2 || true)
if [ -n "$converted" ]; then
  echo "Made from mail (the mail itself is in \"Support requests\\Converted\"):"
  echo "$converted"
fi
monitored_set=1
monitoring || monitored_set=0
left=$(waiting_mail "$monitored")
if [ "$left" != 0 ]; then
  if ((!monitored_set)); then
    echo "$left mail(s) wait in \"Support requests\" until it is a monitored folder (see below)."
  else
    echo "$left mail(s) still wait in \"Support requests\" (log: $quillon_log)."
  fi
fi
cat <<EOF

Where things are:
  program folder   $progdir  (programs, database Quillon.mdb, Manual.pdf)
  mail profile     $MAILHOST_PROFILE
  outgoing mail    $MAILHOST_PROFILE/outgoing  (confirmations to callers, as files)
  logs             $logs
EOF
if ((!display)); then
  cat <<EOF

There is no display, so the mail host, Quillon and every other program of
the demo run offscreen: they work, but their windows cannot be seen, and of
the next steps only 4 and 5 can be walked. To see them, run this again from
a desktop session, or inside a virtual display that outlives this job, with
a window manager (without one, windows have no close box), for example:
  Xvfb :1 -screen 0 1280x1024x24 &  export DISPLAY=:1;  openbox &
  scripts/run.sh
and take a picture of it with "xwd -root -silent | xwdtopnm | pnmtopng >
shot.png" (x11-apps, netpbm; mupdf shows the manual that Help opens).
EOF
fi
bin=$prefix/bin
cat <<EOF

Next steps:
  1. Open a ticket: double-click one in the helpdesk folder. Quillon fills its
     "HelpDesk Item" page; add work, Save, or Finish on its ribbon.
  2. Make a ticket from a mail with the Quillon button: open a second window
     on the Inbox (the helpdesk window must stay on the helpdesk folder,
     or Quillon ends),
       "$bin/mailhost" show --new-window --folder '$inbox'
     select "Cannot open the shared team calendar" there and press the
     Quillon button on its toolbar.
  3. Settings: the gear, the first button of the helpdesk command bar
     (right edge of the helpdesk window). Quillon ends while they are open
     and starts again when the window closes.
EOF
if ((!monitored_set)); then
  cat <<EOF
     Quillon turns no mail into tickets yet: on the "Mail folders" page add the
     folder "Support requests" (under Public Folders, All Public Folders) and
     a confirmation message, then OK.
EOF
fi
cat <<EOF
  4. More mail: write a file as a mail server hands it over (see
     $samples) and deliver it:
       "$bin/mailhost" deliver --folder '$monitored' FILE.eml
  5. Stop: "$bin/mailhost" quit   (Quillon ends with it)
EOF
