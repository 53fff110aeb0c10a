#pragma once
// What the helpdesk process calls of the lists library: the web-form import
// with its process-wide busy flag, the statistics cube and the closed-ticket
// search window. PENDING: the lists library's own headers take this one's
// place once it lands.
namespace ui {
class Form;
}

namespace lists {

// One import run (interactive from the command bar, not from the timer). A
// run that finds another one running returns at once.
void subGetTicketsFromXMLDocs(bool blnInteractive);
// True while an import runs.
bool fncImportRunning();
// Rebuilds the statistics cube "Brannock.cub"; True when the file was made.
bool fncFixCube();
// The closed-ticket search window (its default instance).
ui::Form& frmSearchClosed();

}  // namespace lists
