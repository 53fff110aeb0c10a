// The scriptable user's actions on page controls, command bars and ribbons.
#include "platform/office/UserScript.h"
#include "platform/office/detail/OfficeSession.h"

namespace office::user {

namespace {
// Walks from the inspector's modified form pages to the named page and then to the named control.
FormControlPtr control(const outlook::InspectorPtr& inspector, const QString& page, const QString& name)
{
    return ModifiedFormPages(inspector)->Item(page)->Controls()->Item(name);
}
// Rejects a hidden or disabled control, naming it in the error.
void requireUsable(const FormControlPtr& c)
{
    if (!c->Visible() || !c->Enabled())
        vb::raiseError(outlook::err::OperationFailed,
                       QStringLiteral("The control %1 is hidden or disabled: the user cannot reach it.").arg(c->Name()));
}
// Creates the OfficeSession on first use for the inspector's session.
std::shared_ptr<detail::OfficeSession> officeOf(const outlook::InspectorPtr& inspector)
{
    return detail::OfficeSession::of(detail::sessionOf(inspector));
}
}  // namespace

// Only text boxes, combo boxes and date pickers take typing, and a locked text box is refused.
// Focus is recorded before the value changes. A date picker gets the text converted to a date,
// while other kinds get it as text. No form event is logged.
void typeInto(const outlook::InspectorPtr& inspector, const QString& page, const QString& name, const QString& text)
{
    auto c = control(inspector, page, name);
    requireUsable(c);
    const QString kind = c->Kind();
    if (kind != QLatin1String("TextBox") && kind != QLatin1String("ComboBox") && kind != QLatin1String("DTPicker"))
        vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The user cannot type into the %1 %2.").arg(kind, c->Name()));
    if (kind == QLatin1String("TextBox") && c->Locked())
        vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The text box %1 is read-only.").arg(c->Name()));
    officeOf(inspector)->setFocus(inspector->windowId(), c->pageName(), c->Name());
    if (kind == QLatin1String("DTPicker"))
        c->SetValue(vb::Variant(text).toDate());
    else
        c->SetText(text);
}

// Sets the value to the list entry at index, then logs a form event with -1 as its index.
void pickListEntry(const outlook::InspectorPtr& inspector, const QString& page, const QString& name, int32_t index)
{
    auto c = control(inspector, page, name);
    requireUsable(c);
    c->SetValue(c->List(index));
    officeOf(inspector)->formEvent(inspector->windowId(), c->pageName(), c->Name(), -1);
}

// A check box flips its value before the event is logged; other kinds only log the event.
void clickControl(const outlook::InspectorPtr& inspector, const QString& page, const QString& name)
{
    auto c = control(inspector, page, name);
    requireUsable(c);
    if (c->Kind() == QLatin1String("CheckBox"))
        c->SetValue(!c->Value().toBoolean());
    officeOf(inspector)->formEvent(inspector->windowId(), c->pageName(), c->Name(), -1);
}

// Needs a MultiPage whose tab at index is visible. The tab index becomes both the value and the
// event's index.
void clickPageTab(const outlook::InspectorPtr& inspector, const QString& page, const QString& multiPage, int32_t index)
{
    auto c = control(inspector, page, multiPage);
    requireUsable(c);
    if (c->Kind() != QLatin1String("MultiPage"))
        vb::raiseError(outlook::err::OperationFailed, QStringLiteral("%1 has no tabs.").arg(c->Name()));
    if (!c->Pages()->Item(index)->Visible())
        vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The tab %1 of %2 is hidden.").arg(index).arg(c->Name()));
    c->SetValue(index);
    officeOf(inspector)->formEvent(inspector->windowId(), c->pageName(), c->Name(), index);
}

namespace {
// A null result means no control with that ID was found, and a hidden one is refused, each before
// the click is attempted.
ClickResult clickFound(const CommandBarControlPtr& c, int32_t id)
{
    if (!c)
        vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The window has no control with the ID %1.").arg(id));
    if (!c->Visible())
        vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The control with the ID %1 is hidden.").arg(id));
    return click(c);
}
}  // namespace

ClickResult clickButton(const outlook::InspectorPtr& inspector, int32_t id)
{
    // Searches by ID alone, with the first FindControl argument left empty.
    return clickFound(CommandBars(inspector)->FindControl({}, id), id);
}
ClickResult clickButton(const outlook::ExplorerPtr& explorer, int32_t id)
{
    return clickFound(CommandBars(explorer)->FindControl({}, id), id);
}
// Takes a control already in hand, so the only checks are null and visibility.
ClickResult clickButton(const CommandBarControlPtr& control)
{
    if (!control)
        vb::raiseError(vb::err::ObjectNotSet);
    if (!control->Visible())
        vb::raiseError(outlook::err::OperationFailed, QStringLiteral("The control is hidden."));
    return click(control);
}

// Fails like any clickButton() call when the window has no visible Edit Message control.
ClickResult enterEditMode(const outlook::InspectorPtr& inspector) { return clickButton(inspector, builtin::EditMode); }

}  // namespace office::user

namespace office::user {

// Presses the ribbon button through the host, using the ribbon ID derived from the inspector.
void pressRibbonButton(AddinHost& host, const outlook::InspectorPtr& inspector, const QString& controlId)
{
    host.pressButton(ribbonIdFor(inspector), controlId, inspector);
}

// Sets the ribbon check box through the host, for the same derived ribbon ID.
void setRibbonCheckBox(AddinHost& host, const outlook::InspectorPtr& inspector, const QString& controlId, bool pressed)
{
    host.setCheckBox(ribbonIdFor(inspector), controlId, pressed, inspector);
}

}  // namespace office::user
