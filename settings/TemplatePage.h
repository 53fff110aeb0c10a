#pragma once
// The template page uscTemplate: one page for the four HTML templates (the
// ticket mail to the caller and to the responsible person, a new ticket's
// body, the print-out); which one it edits is the caption of the tab it was
// made for. A template that is empty after trimming is shown as the
// program's default.
#include "settings/SettingsPage.h"

namespace settings {

class uscTemplate : public cSettingsPage {
    Q_OBJECT
public:
    explicit uscTemplate(QWidget* parent = nullptr);
    void subSetCaptions() override;
    void subGetSettings() override;
    void subSaveSettings() override;

    // The tab the page was made for: when the page is saved on a tab change
    // the strip already shows the next tab.
    QString CurrentTabCaption;

    ui::TextBox* txtOutgoingEmail;
    ui::TextBox* txtFields;

private:
    cShownText m_template;
};

// The placeholders the page lists beside every template.
QString fncTemplateFields();

}  // namespace settings
