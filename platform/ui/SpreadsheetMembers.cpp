// The spreadsheet's classes reached by name: one member table per class
// (spreadsheet, sheet, window, protection, range, font, interior, borders).
// Every entry calls the C++ member of the same name, so a member of the other
// object model raises 438 by name as it does from C++.
#include "platform/ui/Spreadsheet.h"

#include "platform/vb/LateBinding.h"

namespace ui {

namespace {
using enum vb::CallType;

const vb::Member<Font> kFontMembers[] = {
    {"Bold", Get, 0, 0, [](Font& f, const vb::Args&) { return f.Bold(); }},
    {"Bold", Let, 1, 1, [](Font& f, const vb::Args& a) { f.setBold(a[0].toBoolean()); }},
    {"Name", Get, 0, 0, [](Font& f, const vb::Args&) { return f.Name(); }},
    {"Name", Let, 1, 1, [](Font& f, const vb::Args& a) { f.setName(a[0].toString()); }},
    {"Size", Get, 0, 0, [](Font& f, const vb::Args&) { return f.Size(); }},
    {"Size", Let, 1, 1, [](Font& f, const vb::Args& a) { f.setSize(a[0].toDouble()); }},
};

// Color travels as a Long in both directions: the Let entry converts its one argument with toLong
// before setColor sees it.
const vb::Member<Interior> kInteriorMembers[] = {
    {"Color", Get, 0, 0, [](Interior& i, const vb::Args&) { return i.Color(); }},
    {"Color", Let, 1, 1, [](Interior& i, const vb::Args& a) { i.setColor(a[0].toLong()); }},
};

// Color, Weight and LineStyle are all Longs by name. Each Let converts its single argument with
// toLong, and which numbers are valid is left to the Borders setters.
const vb::Member<Borders> kBordersMembers[] = {
    {"Color", Get, 0, 0, [](Borders& b, const vb::Args&) { return b.Color(); }},
    {"Color", Let, 1, 1, [](Borders& b, const vb::Args& a) { b.setColor(a[0].toLong()); }},
    {"Weight", Get, 0, 0, [](Borders& b, const vb::Args&) { return b.Weight(); }},
    {"Weight", Let, 1, 1, [](Borders& b, const vb::Args& a) { b.setWeight(a[0].toLong()); }},
    {"LineStyle", Get, 0, 0, [](Borders& b, const vb::Args&) { return b.LineStyle(); }},
    {"LineStyle", Let, 1, 1, [](Borders& b, const vb::Args& a) { b.setLineStyle(a[0].toLong()); }},
};

// Value by name is the first cell's: the runtime's Variant holds no arrays,
// so the 2-D array of a range is the C++ Values()/setValues() only.
const vb::Member<Range> kRangeMembers[] = {
    {"Address", Get, 0, 0, [](Range& r, const vb::Args&) { return r.Address(); }},
    {"Row", Get, 0, 0, [](Range& r, const vb::Args&) { return r.Row(); }},
    {"Column", Get, 0, 0, [](Range& r, const vb::Args&) { return r.Column(); }},
    {"Count", Get, 0, 0, [](Range& r, const vb::Args&) { return r.Count(); }},
    {"Cells", Get, 2, 2, [](Range& r, const vb::Args& a) { return r.Cells(a[0].toLong(), a[1].toLong()); }},
    {"EntireColumn", Get, 0, 0, [](Range& r, const vb::Args&) { return r.EntireColumn(); }},
    {"EntireRow", Get, 0, 0, [](Range& r, const vb::Args&) { return r.EntireRow(); }},
    {"Value", Get, 0, 0, [](Range& r, const vb::Args&) { return r.Value(); }},
    {"Value", Let, 1, 1, [](Range& r, const vb::Args& a) { r.setValue(a[0]); }},
    {"Text", Get, 0, 0, [](Range& r, const vb::Args&) { return r.Text(); }},
    {"Formula", Get, 0, 0, [](Range& r, const vb::Args&) { return r.Formula(); }},
    {"Formula", Let, 1, 1, [](Range& r, const vb::Args& a) { r.setFormula(a[0].toString()); }},
    {"Font", Get, 0, 0, [](Range& r, const vb::Args&) { return r.getFont(); }},
    {"Interior", Get, 0, 0, [](Range& r, const vb::Args&) { return r.getInterior(); }},
    {"Borders", Get, 0, 1,
     [](Range& r, const vb::Args& a) { return r.getBorders(a.empty() ? 0 : a[0].toLong()); }},
    {"Locked", Get, 0, 0, [](Range& r, const vb::Args&) { return r.Locked(); }},
    {"Locked", Let, 1, 1, [](Range& r, const vb::Args& a) { r.setLocked(a[0].toBoolean()); }},
    {"NumberFormat", Get, 0, 0, [](Range& r, const vb::Args&) { return r.NumberFormat(); }},
    {"NumberFormat", Let, 1, 1, [](Range& r, const vb::Args& a) { r.setNumberFormat(a[0].toString()); }},
    {"HorizontalAlignment", Get, 0, 0, [](Range& r, const vb::Args&) { return r.HorizontalAlignment(); }},
    {"HorizontalAlignment", Let, 1, 1, [](Range& r, const vb::Args& a) { r.setHorizontalAlignment(a[0].toLong()); }},
    {"HAlignment", Get, 0, 0, [](Range& r, const vb::Args&) { return r.HAlignment(); }},
    {"HAlignment", Let, 1, 1, [](Range& r, const vb::Args& a) { r.setHAlignment(a[0].toLong()); }},
    {"ColumnWidth", Get, 0, 0, [](Range& r, const vb::Args&) { return r.ColumnWidth(); }},
    {"ColumnWidth", Let, 1, 1, [](Range& r, const vb::Args& a) { r.setColumnWidth(a[0].toDouble()); }},
    {"AutoFit", Method, 0, 0, [](Range& r, const vb::Args&) { r.AutoFit(); }},
    {"AutoFitColumns", Method, 0, 0, [](Range& r, const vb::Args&) { r.AutoFitColumns(); }},
    {"FreezePanes", Method, 1, 1, [](Range& r, const vb::Args& a) { r.FreezePanes(a[0].toLong()); }},
    {"Sort", Method, 0, 0, [](Range& r, const vb::Args&) { r.Sort(); }},
    {"Select", Method, 0, 0, [](Range& r, const vb::Args&) { r.Select(); }},
    {"Clear", Method, 0, 0, [](Range& r, const vb::Args&) { r.Clear(); }},
    {"ClearContents", Method, 0, 0, [](Range& r, const vb::Args&) { r.ClearContents(); }},
    {"ClearFormats", Method, 0, 0, [](Range& r, const vb::Args&) { r.ClearFormats(); }},
    {"AutoFilter", Method, 0, 0, [](Range& r, const vb::Args&) { r.AutoFilter(); }},
    {"HTMLData", Get, 0, 0, [](Range& r, const vb::Args&) { return r.HTMLData(); }},
};

// The flags a protected sheet still allows; the sizing pair is the model's
// own (AllowFormatting* newer, AllowSizingAll* older).
#define QLN_FIELD(name) \
    {#name, Get, 0, 0, [](Protection& p, const vb::Args&) { return p.name; }}, \
    {#name, Let, 1, 1, [](Protection& p, const vb::Args& a) { p.name = a[0].toBoolean(); }}
// Same Get and Let pair as QLN_FIELD, but through accessors. #name makes the entry's name and
// set##name pastes the setter, so QLN_PROPERTY(Enabled) reads with p.Enabled() and writes with
// p.setEnabled(...). QLN_FIELD instead reads and assigns the public member directly.
#define QLN_PROPERTY(name) \
    {#name, Get, 0, 0, [](Protection& p, const vb::Args&) { return p.name(); }}, \
    {#name, Let, 1, 1, [](Protection& p, const vb::Args& a) { p.set##name(a[0].toBoolean()); }}
// Each macro use yields two entries of the same name, a Get and a Let, and every value is
// converted with toBoolean. Enabled and the four formatting and sizing flags go through accessors;
// the deleting, inserting, filtering and sorting flags are plain fields. Both macros are undefined
// right after, so the spreadsheet table can define its own versions.
const vb::Member<Protection> kProtectionMembers[] = {
    QLN_PROPERTY(Enabled),
    QLN_FIELD(AllowDeletingColumns),
    QLN_FIELD(AllowDeletingRows),
    QLN_FIELD(AllowInsertingColumns),
    QLN_FIELD(AllowInsertingRows),
    QLN_FIELD(AllowFiltering),
    QLN_FIELD(AllowSorting),
    QLN_PROPERTY(AllowFormattingColumns),
    QLN_PROPERTY(AllowFormattingRows),
    QLN_PROPERTY(AllowSizingAllColumns),
    QLN_PROPERTY(AllowSizingAllRows),
};
#undef QLN_FIELD
#undef QLN_PROPERTY

// Range takes exactly one argument, the address string. Cells takes exactly two, row and column,
// both converted with toLong. Columns, Rows, UsedRange and Protection take none and return what
// the matching getters give.
const vb::Member<Worksheet> kWorksheetMembers[] = {
    {"Range", Get, 1, 1, [](Worksheet& w, const vb::Args& a) { return w.getRange(a[0].toString()); }},
    {"Cells", Get, 2, 2, [](Worksheet& w, const vb::Args& a) { return w.Cells(a[0].toLong(), a[1].toLong()); }},
    {"Columns", Get, 0, 0, [](Worksheet& w, const vb::Args&) { return w.Columns(); }},
    {"Rows", Get, 0, 0, [](Worksheet& w, const vb::Args&) { return w.Rows(); }},
    {"UsedRange", Get, 0, 0, [](Worksheet& w, const vb::Args&) { return w.UsedRange(); }},
    {"Calculate", Method, 0, 0, [](Worksheet& w, const vb::Args&) { w.Calculate(); }},
    {"Protection", Get, 0, 0, [](Worksheet& w, const vb::Args&) { return w.getProtection(); }},
    {"EnableAutoFilter", Get, 0, 0, [](Worksheet& w, const vb::Args&) { return w.EnableAutoFilter(); }},
    {"EnableAutoFilter", Let, 1, 1, [](Worksheet& w, const vb::Args& a) { w.setEnableAutoFilter(a[0].toBoolean()); }},
};

// FreezePanes here is a Boolean property of the window, unlike the one-argument FreezePanes method
// of a range. EnableResize is read and assigned as a plain field; the other window entries go
// through getter and setter pairs.
const vb::Member<SheetWindow> kWindowMembers[] = {
    {"FreezePanes", Get, 0, 0, [](SheetWindow& w, const vb::Args&) { return w.FreezePanes(); }},
    {"FreezePanes", Let, 1, 1, [](SheetWindow& w, const vb::Args& a) { w.setFreezePanes(a[0].toBoolean()); }},
    {"EnableResize", Get, 0, 0, [](SheetWindow& w, const vb::Args&) { return w.EnableResize; }},
    {"EnableResize", Let, 1, 1, [](SheetWindow& w, const vb::Args& a) { w.EnableResize = a[0].toBoolean(); }},
    {"DisplayVerticalScrollBar", Get, 0, 0, [](SheetWindow& w, const vb::Args&) { return w.DisplayVerticalScrollBar(); }},
    {"DisplayVerticalScrollBar", Let, 1, 1,
     [](SheetWindow& w, const vb::Args& a) { w.setDisplayVerticalScrollBar(a[0].toBoolean()); }},
    {"DisplayHorizontalScrollBar", Get, 0, 0,
     [](SheetWindow& w, const vb::Args&) { return w.DisplayHorizontalScrollBar(); }},
    {"DisplayHorizontalScrollBar", Let, 1, 1,
     [](SheetWindow& w, const vb::Args& a) { w.setDisplayHorizontalScrollBar(a[0].toBoolean()); }},
};

// Same expansion as QLN_PROPERTY above, bound to Spreadsheet: QLN_FLAG(ScreenUpdating) becomes a
// Get entry calling s.ScreenUpdating() and a Let entry calling s.setScreenUpdating with the
// argument converted by toBoolean.
#define QLN_FLAG(name) \
    {#name, Get, 0, 0, [](Spreadsheet& s, const vb::Args&) { return s.name(); }}, \
    {#name, Let, 1, 1, [](Spreadsheet& s, const vb::Args& a) { s.set##name(a[0].toBoolean()); }}
// Redefined for Spreadsheet after the protection version was undefined; these entries read and
// assign the public member named, with no setter in between.
#define QLN_FIELD(name) \
    {#name, Get, 0, 0, [](Spreadsheet& s, const vb::Args&) { return s.name; }}, \
    {#name, Let, 1, 1, [](Spreadsheet& s, const vb::Args& a) { s.name = a[0].toBoolean(); }}
// Cells, Columns and Rows resolve through ActiveSheet() on every call, so by name they act on
// whichever sheet is active at that moment, with the same argument counts as the worksheet's own
// entries. Range instead goes to the spreadsheet's own getRange. DisplayColumnHeadings and
// DisplayColHeaders, and likewise the two row names, are separate entries calling separate C++
// members. ViewableRange is written as a string and MoveAfterReturnDirection as a Long.
const vb::Member<Spreadsheet> kSpreadsheetMembers[] = {
    {"ActiveSheet", Get, 0, 0, [](Spreadsheet& s, const vb::Args&) { return s.ActiveSheet(); }},
    {"ActiveWindow", Get, 0, 0, [](Spreadsheet& s, const vb::Args&) { return s.ActiveWindow(); }},
    {"Range", Get, 1, 1, [](Spreadsheet& s, const vb::Args& a) { return s.getRange(a[0].toString()); }},
    {"Cells", Get, 2, 2,
     [](Spreadsheet& s, const vb::Args& a) { return s.ActiveSheet()->Cells(a[0].toLong(), a[1].toLong()); }},
    {"Columns", Get, 0, 0, [](Spreadsheet& s, const vb::Args&) { return s.ActiveSheet()->Columns(); }},
    {"Rows", Get, 0, 0, [](Spreadsheet& s, const vb::Args&) { return s.ActiveSheet()->Rows(); }},
    {"Selection", Get, 0, 0, [](Spreadsheet& s, const vb::Args&) { return s.Selection(); }},
    {"ViewableRange", Get, 0, 0, [](Spreadsheet& s, const vb::Args&) { return s.ViewableRange(); }},
    {"ViewableRange", Let, 1, 1, [](Spreadsheet& s, const vb::Args& a) { s.setViewableRange(a[0].toString()); }},
    {"MoveAfterReturnDirection", Get, 0, 0, [](Spreadsheet& s, const vb::Args&) { return s.MoveAfterReturnDirection(); }},
    {"MoveAfterReturnDirection", Let, 1, 1,
     [](Spreadsheet& s, const vb::Args& a) { s.setMoveAfterReturnDirection(a[0].toLong()); }},
    QLN_FLAG(ScreenUpdating),
    QLN_FLAG(DisplayToolbar),
    QLN_FLAG(DisplayGridlines),
    QLN_FLAG(DisplayColumnHeadings),
    QLN_FLAG(DisplayRowHeadings),
    QLN_FLAG(DisplayWorkbookTabs),
    QLN_FLAG(DisplayColHeaders),
    QLN_FLAG(DisplayRowHeaders),
    QLN_FLAG(DisplayVerticalScrollBar),
    QLN_FLAG(DisplayHorizontalScrollBar),
    QLN_FIELD(DisplayTitleBar),
    QLN_FIELD(AllowPropertyToolbox),
    QLN_FIELD(MoveAfterReturn),
};
#undef QLN_FLAG
#undef QLN_FIELD
}  // namespace

// Every invoke below has this shape: it passes the object and its class's table, with the caller's
// name, call type and arguments unchanged, to vb::invokeMember, and returns that result as is.
vb::Variant Font::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    return vb::invokeMember(*this, kFontMembers, member, type, args);
}

vb::Variant Interior::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    return vb::invokeMember(*this, kInteriorMembers, member, type, args);
}

vb::Variant Borders::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    return vb::invokeMember(*this, kBordersMembers, member, type, args);
}

// Among the range entries, Borders is the only one with an optional argument; when none is given,
// getBorders receives 0.
vb::Variant Range::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    return vb::invokeMember(*this, kRangeMembers, member, type, args);
}

// The protection table is built from the macros, so one macro line gives a flag both its Get and
// its Let.
vb::Variant Protection::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    return vb::invokeMember(*this, kProtectionMembers, member, type, args);
}

vb::Variant Worksheet::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    return vb::invokeMember(*this, kWorksheetMembers, member, type, args);
}

vb::Variant SheetWindow::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    return vb::invokeMember(*this, kWindowMembers, member, type, args);
}

// Only the names in kSpreadsheetMembers are found here. Apart from Range, Cells, Columns and Rows,
// no worksheet name is forwarded to the active sheet.
vb::Variant Spreadsheet::invoke(const QString& member, vb::CallType type, const vb::Args& args)
{
    return vb::invokeMember(*this, kSpreadsheetMembers, member, type, args);
}

}  // namespace ui
