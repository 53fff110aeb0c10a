#pragma once
// The contract of a settings page: a child control of the settings window
// that sets its captions (and the shared grid's headers and look), fills
// itself from the settings object, and writes its content back into that
// object (never to the database: OK does that). The window made the page
// from its identifier and calls only subSaveSettings.
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace ui {
class TextBox;
}

namespace settings {

class cSettingsPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void subSetCaptions() = 0;
    virtual void subGetSettings() = 0;
    virtual void subSaveSettings() = 0;
};

// Pages are made through this, so that an error while the page fills
// itself reaches the window's operation that asked for it, and no half-made
// page stays behind.
template <class Page>
QWidget* makePage(QWidget* parent)
{
    auto* page = new Page(parent);
    try {
        page->subSetCaptions();
        page->subGetSettings();
    } catch (...) {
        delete page;
        throw;
    }
    return page;
}

// A multi-line text shown for editing and saved back: the box gives its
// lines joined by LF; a text the user did not touch is saved exactly as it
// was shown (its own line breaks kept), an edited one with CR LF breaks.
class cShownText {
public:
    void show(ui::TextBox& box, const QString& text);
    QString saved(const ui::TextBox& box) const;

private:
    QString m_text;
    QString m_shownAs;
};

// Makes every page creatable as prefix & control name ("Qln_Settings.uscEmail").
void registerSettingsPages(const QString& strPrefix);

// The background picture of the window and of a page that has one: a
// surface painted in soft bands, behind every control that does not paint
// itself.
void subSetBackgroundPicture(QWidget* surface);
// The help icon (a question mark on a round button face).
QPixmap fncHelpPicture();

}  // namespace settings
