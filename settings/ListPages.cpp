// The list pages over the shared list grid.
#include "settings/ListPages.h"

#include "foundation/ErrorHandling.h"
#include "foundation/Phrases.h"
#include "lists/ListHandler.h"
#include "platform/scripting/Dictionary.h"
#include "settings/SettingsWindow.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <QToolBar>
#include <algorithm>

namespace settings {

using foundation::subHandleError;
using foundation::subSetAction;

namespace {

// Returns the settings window's shared list handler. When objExcelList is null it raises the
// object-not-set error, so a page method fails before it touches the grid; the methods with a try
// block pass that error to subHandleError.
lists::cListHandler& grid()
{
    if (!objExcelList)
        vb::raiseError(vb::err::ObjectNotSet);
    return *objExcelList;
}

// Every list page reads its list from, and writes it back to, the settings object reached through
// vb::deref.
storage::cSettings& settingsObject() { return vb::deref(storage::objSettings); }

// The data rows under the header: "<first column>2:<last column><n + 1>".
QString dataRange(const QString& strFirst, const QString& strLast, int32_t n)
{
    // Row 1 holds the captions, so n entries fill rows 2 to n + 1. Example: dataRange("a", "c", 3)
    // gives "a2:c4".
    return strFirst + QStringLiteral("2:") + strLast + QString::number(n + 1);
}

// A list page has no controls: it takes no room over the grid.
void noRoom(QWidget* page) { page->resize(0, 0); }

// The grid's width for a page: the page's own, or the width of the grid's
// tool bar where that is wider, so that its sort and filter buttons show
// whole (the one-column page's width alone would cut them to the first and
// a "»").
int16_t widthShowingTheToolbar(lists::cListHandler& g, int16_t width)
{
    // With no list widget, or no tool bar, or a hidden one, the width passed in is returned
    // unchanged. The tool bar's size hint is in pixels, so it is turned into twips before the
    // comparison.
    if (g.List)
        if (const auto* bar = g.List->findChild<QToolBar*>(QStringLiteral("toolbar")); bar && !bar->isHidden())
            width = static_cast<int16_t>(std::max<int>(width, ui::toTwips(bar->sizeHint().width())));
    return width;
}

}  // namespace

// ---- uscProblemTypes -------------------------------------------------------------------------

uscProblemTypes::uscProblemTypes(QWidget* parent) : cSettingsPage(parent) { noRoom(this); }

// Captions go in row 1 of columns A to C, and column C, the minutes, gets a number format. The
// width is set after the visible range, and the grid is shown last.
void uscProblemTypes::subSetCaptions()
{
    using namespace foundation;
    subSetAction(QStringLiteral("Setting form captions"));
    auto& g = grid();
    g.SetVisibleRange(QStringLiteral("A:C"));
    g.SetValue(QStringLiteral("A1"), LNGPROBLEMTYPE);
    g.SetValue(QStringLiteral("B1"), LNGPROBLEMCATEGORY);
    g.SetValue(QStringLiteral("C1"), LNGMINUTES);
    g.SetNumberFormat(QStringLiteral("C:C"));
    g.setWidth(widthShowingTheToolbar(g, 6500));
    g.SetExcelVisible(true);
    g.Visible(true);
}

// The list is written only when it has at least one entry. With none, the rows under the header
// are not written here. Edit mode is switched off after the columns are fitted.
void uscProblemTypes::subGetSettings()
{
    auto& g = grid();
    const auto& list = settingsObject().ProblemTypes;
    const int32_t n = list->DicList->Count();
    if (n >= 1)
        g.SetValue(dataRange(QStringLiteral("a"), QStringLiteral("c"), n), list->ToArray());
    g.AutoFitCols(QStringLiteral("A:E"));
    g.EditMode(false);
}

// Whatever the grid holds, as returned by fncGetRangeArray, replaces the contents of the
// ProblemTypes list through FromArray.
void uscProblemTypes::subSaveSettings()
{
    settingsObject().ProblemTypes->FromArray(grid().fncGetRangeArray(QStringLiteral("f1"), QStringLiteral("c")));
}

// ---- uscResponsibles -------------------------------------------------------------------------

uscResponsibles::uscResponsibles(QWidget* parent) : cSettingsPage(parent) { noRoom(this); }

// The grid is set up in subGetSettings.
void uscResponsibles::subSetCaptions() { subSetAction(QStringLiteral("Setting form captions")); }

// This page's whole grid setup happens here: data first, then the visible range, captions and
// width, then showing it. An error at any step skips the rest and goes to subHandleError.
void uscResponsibles::subGetSettings()
{
    using namespace foundation;
    try {
        auto& g = grid();
        const auto& list = settingsObject().Responsibles;
        const int32_t n = list->DicList->Count();
        if (n >= 1)
            g.SetValue(dataRange(QStringLiteral("a"), QStringLiteral("c"), n), list->ToArray());
        g.SetVisibleRange(QStringLiteral("A:C"));
        g.SetValue(QStringLiteral("A1"), LNGNAME);
        g.SetValue(QStringLiteral("B1"), LNGEMAIL);
        g.SetValue(QStringLiteral("C1"), LNGRATE);
        g.setWidth(widthShowingTheToolbar(g, 6500));
        g.SetExcelVisible(true);
        g.Visible(true);
        // Fitted columns for a list, fixed ones for an empty grid (the callers'
        // page does the opposite).
        if (n >= 1)
            g.AutoFitCols(QStringLiteral("A:C"));
        else
            g.SetColumnWidth(QStringLiteral("A:C"), 150);
        g.EditMode(false);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subGetSettings"));
    }
}

// The edited grid replaces the Responsibles list.
void uscResponsibles::subSaveSettings()
{
    settingsObject().Responsibles->FromArray(grid().fncGetRangeArray(QStringLiteral("f1"), QStringLiteral("c")));
}

// ---- uscCallers ---------------------------------------------------------------------------------

uscCallers::uscCallers(QWidget* parent) : cSettingsPage(parent) { noRoom(this); }

// Five visible columns, A to E. The page width of 10500 twips is widened to the tool bar's when
// that is wider. Errors are reported under the page-qualified name.
void uscCallers::subSetCaptions()
{
    using namespace foundation;
    try {
        subSetAction(QStringLiteral("Setting form captions"));
        auto& g = grid();
        g.SetVisibleRange(QStringLiteral("A:E"));
        g.SetValue(QStringLiteral("A1"), LNGCALLER);
        g.SetValue(QStringLiteral("B1"), LNGEMAIL);
        g.SetValue(QStringLiteral("C1"), LNGPHONE);
        g.SetValue(QStringLiteral("D1"), LNGCATEGORY);
        g.SetValue(QStringLiteral("E1"), LNGCOMMENT);
        g.setWidth(widthShowingTheToolbar(g, 10500));
        g.Visible(true);
        g.SetExcelVisible(true);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("uscCallers.subSetCaptions"));
    }
}

// The list's rows go under the captions set by subSetCaptions, across columns A to E.
void uscCallers::subGetSettings()
{
    try {
        subSetAction(QStringLiteral("Setting form captions"));
        auto& g = grid();
        const auto& list = settingsObject().Callers;
        const int32_t n = list->DicList->Count();
        if (n >= 1)
            g.SetValue(dataRange(QStringLiteral("A"), QStringLiteral("e"), n), list->ToArray());
        // With entries, each column A to E gets width 100; an empty grid is fitted instead.
        if (n >= 1)
            g.SetColumnWidth(QStringLiteral("A:E"), 100);
        else
            g.AutoFitCols(QStringLiteral("A:E"));
        g.EditMode(false);
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("uscCallers.subGetSettings"));
    }
}

void uscCallers::subSaveSettings()
{
    // The grid, read up to column E, replaces the Callers list.
    settingsObject().Callers->FromArray(grid().fncGetRangeArray(QStringLiteral("f1"), QStringLiteral("e")));
}

// ---- uscSimpleList ------------------------------------------------------------------------------

uscSimpleList::uscSimpleList(QWidget* parent) : cSettingsPage(parent) { noRoom(this); }

namespace {
// The list object that frmSettings holds at the moment of the call. Load and save each fetch it
// again, so they work on whichever list the form holds at that time.
storage::cSimpleList& simpleList() { return vb::deref(ui::form<frmSettings>().objSimpleList); }
}  // namespace

// The one column's caption is the list's own ListName, so the same page can head either list.
void uscSimpleList::subSetCaptions()
{
    subSetAction(QStringLiteral("Setting form captions"));
    auto& g = grid();
    g.SetVisibleRange(QStringLiteral("A:A"));
    g.SetValue(QStringLiteral("A1"), simpleList().ListName);
    g.SetExcelVisible(true);
    g.setWidth(widthShowingTheToolbar(g, 3000));
}

// A single column: with n entries the data lands in a2:a<n + 1>.
void uscSimpleList::subGetSettings()
{
    try {
        auto& g = grid();
        auto& list = simpleList();
        const int32_t n = list.DicList->Count();
        if (n > 0)
            g.SetValue(dataRange(QStringLiteral("a"), QStringLiteral("a"), n), list.ToArray());
        g.AutoFitCols(QStringLiteral("A:A"));
    } catch (const vb::Error& e) {
        subHandleError(e, QStringLiteral("subGetSettings"));
    }
}

void uscSimpleList::subSaveSettings()
{
    // The single column A replaces the list that simpleList() returns at save time.
    simpleList().FromArray(grid().fncGetRangeArray(QStringLiteral("f1"), QStringLiteral("a")));
}

}  // namespace settings
