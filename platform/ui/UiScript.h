#pragma once
// The UI script: tests acting as the person in front of another process.
// Built only in test builds (CMake option QUILLON_UI_SCRIPT, which defines
// the same name); installed programs carry none of it.
//
// QUILLON_UI_SCRIPT names a JSON file the process reads whenever it shows a
// message box or a form (read again when the file changes):
//
//   {"boxes": [{"text": "Send message failure", "answer": 1},
//              {"text": "open the ticket now", "answer": 6, "once": true}],
//    "forms": [{"form": "frmChooseConnection",
//               "actions": [{"tick": "optAccess"}, {"tick": "chkExampleData", "value": 1},
//                           {"type": "txtName", "text": "Ann"},
//                           {"select": "cmbKind", "index": 2}, {"select": "lstX", "item": "Open"},
//                           {"select": "tbsSettings", "item": "Status"},
//                           {"cell": "exsList", "address": "A2", "text": "Waiting"},
//                           {"click": "cmdOK"}]}]}
//
// A box takes the answer of the first rule whose text occurs in the box's
// text (letter case ignored); a box no rule matches gets its first button
// (OK, Yes, Abort) and is recorded as unscripted, so a test never hangs on
// a box nobody answers. A form takes the first unused rule of its name
// (letter case ignored) each time it is shown: the actions run in order
// once the form is on screen, each after the events before it, as a
// person's would: "type" into a text or combo box, "tick" a check box or
// option button ("value" 0 unticks), "select" an entry of a combo or list
// box or a tab (by "index", 0-based for lists and 1-based for tabs, or by
// its text as "item"), type into a spreadsheet "cell", "click" a button,
// label or image; "tick" on a timer runs its Timer event once, as its interval
// elapsing would. Controls are found by name, in user controls too. A rule marked "once" is used once; form rules always are.
// A form rule marked "hidden" reaches a form that is loaded but not shown (a
// program's hidden window) once the script changes:
//   {"form": "frmDummy", "hidden": true, "actions": [{"tick": "timerCheckOnlineTickets"}]}
//
// QUILLON_UI_RECORD names a file every box and form shown is appended to,
// one JSON object a line, whether or not a script is set:
//   {"kind":"box","program":...,"pid":...,"text":...,"title":...,"style":36,"answer":6,"scripted":true}
//   {"kind":"form","program":...,"pid":...,"name":"frmSettings","caption":...,"modal":true}
//   {"kind":"start","program":...,"pid":...,"arguments":["Ticket"]}
//   {"kind":"window","program":...,"pid":...,"name":"inspector3","title":...}
//   {"kind":"error","program":...,"pid":...,"form":...,"what":"no control cmdOK"}
// With neither variable set nothing changes.
//
// Windows that are no form (the mail host's explorers and inspectors) take
// rules under "windows": {"window": "inspector3", "actions": [{"click": "btnClose"}]}
// names the window by its object name or a part of its title; the actions
// (type, tick, click, select a tab or an entry of a list or tree by its
// "item" text, the entry clicked) reach its widgets by object name, each waited for up
// to ten seconds (a ribbon is built after its window shows); a click on a
// widget that is no button is the mouse's, in its middle. "read" records
// what a widget shows: a list's rows once it shows some (columns joined by
// TAB), a label's or line's text:
//   {"kind":"read","window":"inspector3","name":"ovcEmail","visible":true,"rows":["Carl\tRE: ...\t12/14/2026 ..."]}
// Every such window shown is recorded (kind "window"). In forms and windows
// alike, {"grab": "/tmp/ticket.png"} saves a picture of the window as shown.
//
// A script changed while forms and windows are on screen reaches them too:
// the process looks at the file five times a second and tries the rules of
// a changed script on every form and window shown.
#include "platform/ui/MsgBox.h"

#include <optional>

namespace ui {
class Form;
}

namespace ui::script {

// The scripted answer to a box (recorded); nullopt when no script is set
// (the box is still recorded when a record file is set).
std::optional<int> answerBox(const MsgBoxRecord& box);
// Records the answer a person gave a real box.
void recordAnswer(const MsgBoxRecord& box, int answer);
// A form was shown (modal or not): recorded, and its rule's actions queued
// to run from the event loop.
void formShown(Form& form, bool modal);
// Watches the top-level windows shown from now on (done at the
// application's start when either variable is set).
void watchWindows();

}  // namespace ui::script
