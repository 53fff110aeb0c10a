#pragma once
// The scriptable user, for the client's windows beyond the item fields:
// typing into a page control, clicking a control or a page tab, clicking a
// command-bar button, entering edit mode, pressing a ribbon button. Each is
// the operation the host's windows perform for a person.
#include "platform/office/AddinHost.h"
#include "platform/office/CommandBars.h"
#include "platform/office/FormPages.h"

namespace office::user {

// Types text into a control of the inspector's page (a bound control
// changes its user property, raising CustomPropertyChange everywhere; a
// combo box also takes a text that is no entry).
void typeInto(const outlook::InspectorPtr& inspector, const QString& page, const QString& control, const QString& text);
// Picks an entry of a combo box (by 0-based index); raises Click.
void pickListEntry(const outlook::InspectorPtr& inspector, const QString& page, const QString& control, int32_t index);
// Clicks a control of the page (Click in every process).
void clickControl(const outlook::InspectorPtr& inspector, const QString& page, const QString& control);
// Clicks a multipage's tab (selects it; Click(Index) in every process).
void clickPageTab(const outlook::InspectorPtr& inspector, const QString& page, const QString& multiPage, int32_t index);

// Clicks a command-bar control: the first control with that ID (or a
// control found by caption or tag) of the window.
ClickResult clickButton(const outlook::InspectorPtr& inspector, int32_t id);
ClickResult clickButton(const outlook::ExplorerPtr& explorer, int32_t id);
ClickResult clickButton(const CommandBarControlPtr& control);
// Edit mode (the built-in control 3273).
ClickResult enterEditMode(const outlook::InspectorPtr& inspector);

// Ribbon: presses a button / sets a check box of the inspector's ribbon.
void pressRibbonButton(AddinHost& host, const outlook::InspectorPtr& inspector, const QString& controlId);
void setRibbonCheckBox(AddinHost& host, const outlook::InspectorPtr& inspector, const QString& controlId, bool pressed);

}  // namespace office::user
