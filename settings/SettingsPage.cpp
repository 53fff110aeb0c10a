// The page identifiers the settings window makes its pages from, and the
// pictures of the window and its pages.
#include "settings/SettingsPage.h"

#include "platform/ui/Controls.h"
#include "settings/EmailPage.h"
#include "settings/ListPages.h"
#include "settings/OtherSettingsPage.h"
#include "settings/TemplatePage.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace settings {

void registerSettingsPages(const QString& strPrefix)
{
    // Each identifier is the prefix plus the control name. The factory makes the page through
    // makePage, so captions and settings are loaded when the page is created, and a page whose
    // loading throws is deleted before the error goes on.
    ui::registerControlFactory(strPrefix + QStringLiteral("uscProblemTypes"), makePage<uscProblemTypes>);
    ui::registerControlFactory(strPrefix + QStringLiteral("uscResponsibles"), makePage<uscResponsibles>);
    ui::registerControlFactory(strPrefix + QStringLiteral("uscCallers"), makePage<uscCallers>);
    ui::registerControlFactory(strPrefix + QStringLiteral("uscEmail"), makePage<uscEmail>);
    ui::registerControlFactory(strPrefix + QStringLiteral("uscTemplate"), makePage<uscTemplate>);
    ui::registerControlFactory(strPrefix + QStringLiteral("uscSimpleList"), makePage<uscSimpleList>);
    ui::registerControlFactory(strPrefix + QStringLiteral("uscOtherSettings"), makePage<uscOtherSettings>);
}

namespace {

// Paints the picture under everything else of the surface's own paint.
class BackgroundPicture : public QObject {
public:
    using QObject::QObject;

protected:
    // Only paint events are handled. Returning false for every event lets the surface's own paint
    // handler run after this fill, so whatever the surface draws lands on top of the gradient.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // The filter is installed only by subSetBackgroundPicture, and that function takes a
            // QWidget, so the watched object is that widget.
            auto* surface = static_cast<QWidget*>(watched);
            // A vertical gradient over the surface's current height. It is rebuilt on every paint,
            // so after a resize the bands still span the whole surface.
            QLinearGradient bands(0, 0, 0, surface->height());
            bands.setColorAt(0.0, QColor(0xF4, 0xF6, 0xFA));
            bands.setColorAt(0.85, QColor(0xE6, 0xEB, 0xF3));
            bands.setColorAt(1.0, QColor(0xD5, 0xDE, 0xEC));
            QPainter painter(surface);
            painter.fillRect(surface->rect(), bands);
        }
        return false;
    }
};

}  // namespace

void cShownText::show(ui::TextBox& box, const QString& text)
{
    m_text = text;
    box.setText(text);
    // Records what the box actually holds after setText. saved() compares against this rather than
    // against the given text, because the box can give its lines back joined by LF.
    m_shownAs = box.Text();
}

QString cShownText::saved(const ui::TextBox& box) const
{
    QString text = box.Text();
    // The text is untouched, so the original comes back with its own line breaks. Example: shown
    // "a\r\nb", the box gives "a\nb"; unchanged, this returns "a\r\nb".
    if (text == m_shownAs)
        return m_text;
    if (box.MultiLine()) {
        // CR LF pairs are collapsed first so that the next step does not turn them into CR CR LF.
        // Example: "x\r\ny\nz" becomes "x\ny\nz", then "x\r\ny\r\nz".
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    }
    return text;
}

void subSetBackgroundPicture(QWidget* surface)
{
    if (!surface)
        return;
    // The filter is parented to the surface, so it is deleted together with the surface.
    surface->installEventFilter(new BackgroundPicture(surface));
}

QPixmap fncHelpPicture()
{
    // A 24 by 24 pixmap filled transparent, so only the circle shows. The 22-pixel circle at
    // offset 1 leaves a one-pixel margin for the antialiased edge.
    QPixmap picture(24, 24);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2F, 0x6F, 0xC0));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 22, 22);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(16);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("?"));
    return picture;
}

}  // namespace settings
