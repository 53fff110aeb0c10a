#pragma once
// The start and the end of the example-data program (modLoadExampleData):
// Main loads the example lists, lets the administrator review them in the
// settings window (which saves them to the database), then shows the
// example-data window on the lists as saved. subCleanUp is what the
// program's subEnd runs.
namespace exampledata {

// The program's start (English always; no command line).
void Main();
// Unloads every window, then closes the database connection. Unloading the
// example-data window ends the program at once, so while that window is
// loaded the connection is left to the end of the process.
void subCleanUp();
// What the program's main installs before Main: its title, its end routine
// (subCleanUp) and the settings window as this program shows it (its
// title, English, its page identifiers; every subEnd of the window is this
// program's).
void subSetupProgram();

}  // namespace exampledata
