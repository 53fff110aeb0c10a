#!/usr/bin/env bash
# Main job demo: creates a demo mail profile with a helpdesk public folder
# (home page "Quillon.htm" in the program folder) and a few mails in the
# Inbox, then starts the mail host. Where a display exists the host shows its
# explorer window on the helpdesk folder and the helpdesk process Quillon
# starts beside it (on the first run it asks for the database, then starts
# again and puts its command bar on the explorer); without one the host runs
# headless. Stop it with Ctrl+C, by closing its window, or with "mailhost quit".
#
# MAILHOST_PROFILE chooses the profile folder (default: a per-user data folder).
set -euo pipefail
bin=$(cd "$(dirname "$0")" && pwd)
mailhost="$bin/mailhost"
prefix=$(cd "$bin/.." && pwd)
user=${QUILLON_DEMO_USER:-${USER:-support}}
address=${QUILLON_DEMO_ADDRESS:-$user@helpdesk.example}
export MAILHOST_PROFILE=${MAILHOST_PROFILE:-${XDG_DATA_HOME:-$HOME/.local/share}/quillon/mailhost}

if "$mailhost" list --folder "\\\\Mailbox - $user\\Inbox" >/dev/null 2>&1; then
  echo "Using the demo profile in $MAILHOST_PROFILE"
else
  "$mailhost" profile create --user "$user" --address "$address"
  "$mailhost" folder create "\\\\Public Folders\\All Public Folders\\Helpdesk" \
    --home-page "file://$bin/Quillon.htm" --default-item-type 6 >/dev/null
  "$mailhost" folder create "\\\\Public Folders\\All Public Folders\\Knowledge Base" \
    --home-page "file://$prefix/olorvik.htm" --default-item-type 6 >/dev/null
  "$mailhost" folder create "\\\\Mailbox - $user\\Inbox\\Support requests" >/dev/null
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  n=0
  for subject in "Printer on floor 2 does not print" "Password reset needed" "VPN drops every hour"; do
    n=$((n + 1))
    cat >"$tmp/mail$n.eml" <<EOF
From: Caller $n <caller$n@customer.example>
To: Support <$address>
Subject: $subject
Date: $(LC_ALL=C date -R)
MIME-Version: 1.0
Content-Type: text/plain; charset=utf-8

Hello support,

$subject. Please help.

Regards,
Caller $n
EOF
    "$mailhost" deliver --folder "\\\\Mailbox - $user\\Inbox\\Support requests" "$tmp/mail$n.eml" >/dev/null
  done
  echo "Created the demo profile in $MAILHOST_PROFILE"
fi
helpdesk="\\\\Public Folders\\All Public Folders\\Helpdesk"
# The ticket form installed beside the programs (its user properties and the
# "HelpDesk Item" page); publishing it again brings an older profile up to date.
form="$prefix/share/quillon/forms/QuillonForm.fdm"
if [ -f "$form" ]; then
  "$mailhost" form publish "$form" --folder "$helpdesk" >/dev/null
fi
# The add-in, registered for this user by its set-up program: the host loads
# it at start and shows its Quillon button.
if [ -x "$bin/QuillonClientTools" ]; then
  "$bin/QuillonClientTools" >/dev/null
fi
echo "Helpdesk folder: $helpdesk"
"$mailhost" list --folder "\\\\Mailbox - $user\\Inbox\\Support requests"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the mail host runs headless; stop it with Ctrl+C or \"mailhost quit\"."
  exec "$mailhost" run --folder "$helpdesk"
fi
echo "The mail host shows its window on the display; close it or run \"mailhost quit\" to end."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$mailhost" run --folder "$helpdesk" >"$log" 2>&1 &
host=$!
trap 'kill "$host" 2>/dev/null; rm -f "$log"' INT TERM
until grep -q "mailhost: running" "$log"; do
  kill -0 "$host" 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.2
done
cat "$log"
# The helpdesk process beside the client: a first run (no database in the
# program folder yet) asks for the database and ends; the next start stays.
if [ -x "$bin/Quillon" ]; then
  if [ ! -e "$bin/Quillon.mdb" ] && [ ! -e "$bin/DBConnection.txt" ]; then
    "$bin/Quillon" || true
  fi
  "$bin/Quillon" &
fi
wait "$host"
