// The template page.
#include "settings/TemplatePage.h"

#include "foundation/ErrorHandling.h"
#include "foundation/HtmlTemplates.h"
#include "foundation/Phrases.h"
#include "platform/ui/Controls.h"
#include "settings/SettingsWindow.h"
#include "storage/Database.h"
#include "storage/Settings.h"

#include <functional>

namespace settings {

namespace {

// The four templates: the tab's phrase, the other setting, the default.
struct TemplateRow {
    // Bound to the phrase that the tab shows. A row is found by comparing this text with the
    // selected tab's caption, so it must be the same text the tab strip was given.
    const QString& caption;
    // Name of the value under OtherSettings that holds this template.
    QString setting;
    // Called only when the stored template is empty after trimming.
    std::function<QString()> fallback;
};

// Built anew on each call. Both email rows share one default, fncEmailHTML.
std::vector<TemplateRow> templateRows()
{
    using namespace foundation;
    return {{LNGSENDEMAILCALLER, QStringLiteral("EmailToCaller"), fncEmailHTML},
            {LNGSENDEMAILRESPONSIBLE, QStringLiteral("EmailToResponsible"), fncEmailHTML},
            {LNGNEW, QStringLiteral("NewHTML"), fncDefaultBodyHTML},
            {LNGPRINT, QStringLiteral("PrintOut"), fncPrintOutHTML}};
}

// Linear search with an exact, case-sensitive comparison. The first match wins, and nullptr means
// the caption belongs to none of the four tabs. The pointer points into rows, so rows must outlive
// it, as it does in both callers.
const TemplateRow* rowOf(const std::vector<TemplateRow>& rows, const QString& caption)
{
    for (const TemplateRow& row : rows)
        if (row.caption == caption)
            return &row;
    return nullptr;
}

}  // namespace

// Each entry becomes one line ending in CR LF. The four-blank entries and the empty one give
// spacer lines between the groups, so the result has seventeen lines.
QString fncTemplateFields()
{
    const QString blanks = QStringLiteral("    ");
    QString text;
    for (const QString& line :
         {QStringLiteral("[TICKETID]"), QStringLiteral("[SUBJECT]"), QStringLiteral("[RESPONSIBLE]"), blanks,
          QStringLiteral("[PROBLEMTYPE]"), QStringLiteral("[DESCRIPTION]"), QStringLiteral("[RESPONSIBLE]"), blanks,
          QStringLiteral("[CALLERNAME]"), QStringLiteral("[CALLEREMAIL]"), QStringLiteral("[CALLERPHONE]"), blanks,
          QStringLiteral("[CALLERCATEGORY]"), QStringLiteral("[BODY]"), QStringLiteral("[STATUS]"), QString(),
          QStringLiteral("[PRIORITY]")})
        text += line + QStringLiteral("\r\n");
    return text;
}

uscTemplate::uscTemplate(QWidget* parent)
    : cSettingsPage(parent), txtOutgoingEmail(new ui::TextBox(this)), txtFields(new ui::TextBox(this))
{
    txtOutgoingEmail->setObjectName(QStringLiteral("txtOutgoingEmail"));
    txtFields->setObjectName(QStringLiteral("txtFields"));
    resize(ui::toPixels(10800), ui::toPixels(6000));
    txtOutgoingEmail->setMultiLine(true, true);
    txtOutgoingEmail->Move(120, 120, 8400, 5760);
    txtFields->setMultiLine(true, false);
    // The field list is locked and shown in the info colour. It is filled once here, and
    // subGetSettings never touches it.
    txtFields->setLocked(true);
    txtFields->setBackColor(ui::vbInfoBackground);
    txtFields->Move(8640, 120, 2040, 5760);
    txtFields->setText(fncTemplateFields());
}

// Only records the action for error reports; the page sets no captions of its own.
void uscTemplate::subSetCaptions() { foundation::subSetAction(QStringLiteral("Setting form captions")); }

void uscTemplate::subGetSettings()
{
    txtOutgoingEmail->setText(QString());
    // Reads the caption from the settings window's tab strip, so this must run after that tab is
    // selected. If the caption matches no row, strTemplate stays empty.
    const QString strCaption = ui::form<frmSettings>().tbsSettings->SelectedCaption();
    QString strTemplate;
    const auto rows = templateRows();
    if (const TemplateRow* row = rowOf(rows, strCaption)) {
        strTemplate = storage::trimBlanks(
            vb::deref(storage::objSettings).OtherSettings->GetValue(row->setting, 8).toString());
        if (strTemplate.isEmpty())
            strTemplate = row->fallback();
    }
    m_template.show(*txtOutgoingEmail, strTemplate);
    // Remembered after loading, so subSaveSettings writes back under this tab's setting even when
    // the strip has already moved on.
    CurrentTabCaption = strCaption;
}

void uscTemplate::subSaveSettings()
{
    const auto rows = templateRows();
    // Uses the remembered caption, not the strip's current one. If no row matches (the page was
    // never loaded, or the caption is unknown), nothing is written.
    if (const TemplateRow* row = rowOf(rows, CurrentTabCaption))
        vb::deref(storage::objSettings).OtherSettings->SetValue(row->setting, m_template.saved(*txtOutgoingEmail));
}

}  // namespace settings
