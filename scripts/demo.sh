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
#     before), each once; the reply among them once the ticket it answers
#     exists (in the background while the mail host runs, when that ticket
#     waits for the person's settings);
#   - what became of them, where everything is, and what to try next
#     (with the monitored folder to set while "Support requests" is none).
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

# One other setting of the helpdesk, read from its Access file; fails when
# it cannot be read here (no Access file: none yet, or a SQL Server database
# named by DBConnection.txt, which this job does not reach; no sqlite3).
stored_setting() {
  [ -e "$progdir/Quillon.mdb" ] && command -v sqlite3 >/dev/null || return 1
  sqlite3 -batch -noheader -readonly "$progdir/Quillon.mdb" \
    "SELECT strPropValue FROM tblOtherSettings WHERE strPropName = '$1';" 2>/dev/null
}

# What the helpdesk monitors: watched, its monitored folders (one path a
# line, as the Mail folders page lists them), and watch: 1 when "Support
# requests" is among them, 0 when not, empty when that cannot be read here.
read_watch() {
  local stored
  watch=""
  watched=""
  stored=$(stored_setting EmailFolders) || return 0
  watched=$(printf '%s\n' "$stored" | tr -d '\r' | grep -v '^[[:space:]]*$' || true)
  watch=0
  if printf '%s\n' "$watched" | grep -q -i -x -F -- "$monitored"; then watch=1; fi
}

# True unless the helpdesk is known to keep no mail per ticket: only then is
# a reply filed with the ticket its subject names (otherwise it becomes a
# ticket of its own).
filing_per_ticket() {
  local stored
  stored=$(stored_setting EmailSubFolders) || return 0
  [ "$(printf '%s' "$stored" | tr -d '[:space:]')" = 1 ]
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

# The sample mails a profile still waits for, one file name a line: a new
# profile waits for all of them until a run delivers them (this one, or a
# later one when this one stops before Quillon runs). Each leaves the list
# the moment it goes (demo-samples-delivered is left once none is due).
samples_pending=$MAILHOST_PROFILE/demo-samples-pending
samples_delivered=$MAILHOST_PROFILE/demo-samples-delivered
samples_lock=$MAILHOST_PROFILE/demo-samples.lock
all_samples=(1-printer.eml 2-attachment.eml 3-letters.eml 4-reply.eml inbox-calendar.eml)
all_due() { printf '%s\n' "${all_samples[@]}" >"$samples_pending"; }

# True when one of the samples is anywhere they go: the monitored folder,
# its "Converted" folder or the Inbox (each sample by its Message-ID).
samples_arrived() {
  local ids=() sample folder items
  for sample in "${all_samples[@]}"; do
    ids+=(-e "$(sed -n 's/^Message-ID: *<\(.*\)>.*/\1/p' "$samples/$sample" | head -n 1)")
  done
  for folder in "$monitored" "$monitored\\Converted" "$inbox"; do
    items=$("$mailhost" list --folder "$folder" --json 2>/dev/null) || continue
    grep -q -F "${ids[@]}" <<<"$items" && return 0
  done
  return 1
}

if "$mailhost" list --folder "$inbox" >/dev/null 2>&1; then
  echo "Using the demo profile in $MAILHOST_PROFILE"
  if [ -e "$samples_pending" ] && [ ! -s "$samples_pending" ]; then
    # An earlier demo's mark: every sample is due.
    all_due
  elif [ ! -e "$samples_pending" ] && [ ! -e "$samples_delivered" ]; then
    # A profile of an earlier demo, which marked nothing: the samples are
    # due unless they came.
    if samples_arrived; then
      : >"$samples_delivered"
    else
      all_due
      echo "The sample mails never reached this profile: they are due."
    fi
  fi
else
  "$mailhost" profile create --user "$user" --address "$address" >/dev/null
  # The home page as the system writes a program folder's file: "file:",
  # the folder, "\" and the page.
  "$mailhost" folder create "$helpdesk" --home-page "file:$progdir\\Quillon.htm" --default-item-type 6 >/dev/null
  "$mailhost" folder create "$monitored" >/dev/null
  all_due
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

# True while the sample is due.
due() { [ -e "$samples_pending" ] && grep -q -x -F -- "$1" "$samples_pending"; }

# Takes a sample off the list of those due; false when it was not due. Under
# the list's lock: this job and the reply's watch (below) never both take one.
take_due() {
  (
    flock 9
    due "$1" || exit 1
    grep -v -x -F -- "$1" "$samples_pending" >"$samples_pending.new" || true
    if [ -s "$samples_pending.new" ]; then
      mv -f -- "$samples_pending.new" "$samples_pending"
    else
      rm -f -- "$samples_pending.new" "$samples_pending"
      : >"$samples_delivered"
    fi
  ) 9>>"$samples_lock"
}

# Delivers a sample that is due into a folder (FOLDER FILE [NAME]: NAME is
# the sample's name when FILE is a copy); false when it was not due. It
# leaves the list before it goes, so that a run stopped anywhere never
# delivers it twice.
deliver_sample() {
  take_due "${3:-$(basename "$2")}" || return 1
  deliver "$1" "$2"
}

# The reply names the ticket it answers: the printer sample's. That mail,
# once converted, lies in "Converted" with its ticket's number. The reply
# can be delivered once that ticket exists and mail is kept per ticket
# (else the reply would become a ticket of its own).
printer_subject=$(sed -n 's/^Subject: //p' "$samples/1-printer.eml" | head -n 1)
reply_ticket() {
  local number
  number=$(folder_items "$monitored\\Converted" 2>/dev/null |
    awk -F'\t' -v s="$printer_subject" '$5 == s && $3 ~ /^[0-9]+$/ { print $3; exit }') || true
  [ -n "$number" ] && filing_per_ticket || return 1
  printf '%s\n' "$number"
}
reply_ready() { reply_ticket >/dev/null; }

# Delivers the reply as an answer to ticket $1 (the sample's own number
# is 1, the printer mail's ticket in a new database).
deliver_reply() {
  local reply
  reply=$(mktemp "${TMPDIR:-/tmp}/quillon-demo-reply-XXXXXX")
  sed -e "s/{1}/{$1}/" -e "s/ticket 1:/ticket $1:/" "$samples/4-reply.eml" >"$reply"
  deliver_sample "$monitored" "$reply" 4-reply.eml || true
  rm -f -- "$reply"
}

# While this run's mail host runs: delivers the reply once it can go.
watch_reply() {
  local number
  while kill -0 "$host_pid" 2>/dev/null && due 4-reply.eml; do
    if number=$(reply_ticket); then
      deliver_reply "$number"
      echo "demo.sh: delivered the reply to ticket $number into \"Support requests\"."
      return 0
    fi
    sleep 3
  done
}

read_watch
if [ -e "$samples_pending" ]; then
  # A watched folder converts each mail as it comes; one not watched yet is
  # scanned at a later start, newest first: there the printer mail comes
  # last, so that it becomes the first ticket either way.
  order=(1-printer.eml 2-attachment.eml 3-letters.eml)
  [ "$watch" = 1 ] || order=(3-letters.eml 2-attachment.eml 1-printer.eml)
  count=0
  for sample in "${order[@]}"; do
    if deliver_sample "$monitored" "$samples/$sample"; then count=$((count + 1)); fi
  done
  inbox_count=0
  if deliver_sample "$inbox" "$samples/inbox-calendar.eml"; then inbox_count=1; fi
  reply_number=""
  if due 4-reply.eml; then
    # A watched folder converts the printer mail at once.
    if [ "$watch" = 1 ]; then wait_for 120 reply_ready || true; fi
    if reply_number=$(reply_ticket); then
      deliver_reply "$reply_number"
      count=$((count + 1))
      if [ "$watch" = 1 ]; then wait_for 60 no_waiting_mail "$monitored" || true; fi
    else
      reply_number=""
      (trap '' HUP; watch_reply) </dev/null >>"$logs/demo.log" 2>&1 &
    fi
  fi
  words=(no one two three four)
  mails=("${words[count]} sample mails" "one sample mail")
  if ((count)); then
    echo "Delivered ${mails[count == 1]} into \"Support requests\"$( ((inbox_count)) && echo " and one into the Inbox")."
  elif ((inbox_count)); then
    echo "Delivered one sample mail into the Inbox."
  fi
  if [ -n "$reply_number" ]; then
    echo "The reply among them answers ticket $reply_number, the printer mail's."
  elif due 4-reply.eml; then
    echo "The reply to the printer mail follows once that mail is a ticket (and mail is kept per ticket),"
    echo "while this mail host runs; otherwise a later run delivers it."
  fi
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
read_watch
left=$(waiting_mail "$monitored")
if [ "$left" != 0 ]; then
  if [ "$watch" != 1 ]; then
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
  mkdir -p ~/screen;  Xvfb :1 -screen 0 1280x1024x24 -fbdir ~/screen &
  export DISPLAY=:1;  openbox &
  scripts/run.sh
and take a picture of it with "xwdtopnm ~/screen/Xvfb_screen0 | pnmtopng >
shot.png" (netpbm; mupdf shows the manual that Help opens).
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
if [ "$watch" != 1 ]; then
  if [ -z "$watch" ]; then
    cat <<EOF
     Whether Quillon turns the mail of "Support requests" into tickets, this
     job cannot read (the database is no Access file here): the "Mail
     folders" page lists the monitored folders; add "Support requests"
     there if it is missing (under Public Folders, All Public Folders).
EOF
  elif [ -z "$watched" ]; then
    cat <<EOF
     Quillon turns no mail into tickets yet: on the "Mail folders" page add the
     folder "Support requests" (under Public Folders, All Public Folders) and
     a confirmation message, then OK.
EOF
  else
    echo "     Quillon monitors only these folders:"
    printf '%s\n' "$watched" | sed 's/^/       /'
    cat <<EOF
     The mail in "Support requests" becomes a ticket once you add that folder
     on the "Mail folders" page (under Public Folders, All Public Folders),
     then OK.
EOF
  fi
fi
if due 4-reply.eml && ! filing_per_ticket; then
  cat <<EOF
     A reply goes with the ticket it names (as the sample reply does) only
     when mail is kept per ticket: tick "Advanced" at the bottom left, then
     "Save e-mails in ticket subfolders" on the "Other settings" page.
EOF
fi
cat <<EOF
  4. More mail: write a file as a mail server hands it over (see
     $samples) and deliver it:
       "$bin/mailhost" deliver --folder '$monitored' FILE.eml
  5. Stop: "$bin/mailhost" quit   (Quillon ends with it)
EOF
