// Pieces the host's windows share: a person's action with its error shown,
// sizes and colours of the form files, faces of command-bar buttons, the
// command bars as tool bars, and the text of an item's field in a list.
#include "platform/mailhost/WindowParts.h"
#include "platform/office/UserScript.h"
#include "platform/ui/MsgBox.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QHBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace mailhost::parts {

using namespace office;

namespace {
// The edit in progress of the window's focused field is handed over first
// (leaving the field does that), so that a command sees what the person
// sees; the field gets the focus back when the window is still there.
void commitFocusedEdit(QWidget* parent)
{
    QWidget* focused = QApplication::focusWidget();
    if (!parent || !focused || !parent->window()->isAncestorOf(focused))
        return;
    if (!qobject_cast<QLineEdit*>(focused) && !qobject_cast<QPlainTextEdit*>(focused) &&
        !qobject_cast<QAbstractSpinBox*>(focused) && !qobject_cast<QComboBox*>(focused))
        return;
    QPointer<QWidget> field = focused;
    field->clearFocus();
    QTimer::singleShot(0, field, [field] {
        if (field && field->isVisible() && !QApplication::focusWidget())
            field->setFocus();
    });
}
}  // namespace

// Runs a person's action; a failure is shown, never thrown into the loop.
void guarded(QWidget* parent, const std::function<void()>& action)
{
    commitFocusedEdit(parent);
    try {
        action();
    } catch (const vb::Error& e) {
        ui::MsgBox(e.description().isEmpty() ? QString::fromUtf8(e.what()) : e.description(), ui::vbExclamation,
                   parent ? parent->window()->windowTitle() : QString());
    }
}

// Points of the form files to pixels (96 dots per inch).
int px(double points) { return static_cast<int>(points * 4.0 / 3.0 + 0.5); }

QColor colorOf(int32_t ole)
{
    if (ole < 0)  // a system colour
        return QApplication::palette().color(QPalette::WindowText);
    return QColor(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF);
}

namespace {
// A printer, for the Print buttons where the desktop theme has none.
QIcon printerIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);   // the sheet going in
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(1, 6, 13, 6);  // the body
    p.setBrush(Qt::white);
    p.drawRect(4, 10, 7, 5);  // the sheet coming out
    return QIcon(pm);
}
}  // namespace

QIcon faceIcon(QWidget* w, int faceId, int id)
{
    QStyle* st = w->style();
    switch (id) {
    case builtin::Save: return st->standardIcon(QStyle::SP_DialogSaveButton);
    case builtin::PrintMenu:
    case builtin::PrintToolbar: return QIcon::fromTheme(QStringLiteral("document-print"), printerIcon());
    case builtin::EditMode: return st->standardIcon(QStyle::SP_FileDialogDetailedView);
    default: break;
    }
    if (faceId <= 0)
        return {};
    // A face of its own: a small tile with the face number's colour.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromHsv((faceId * 47) % 360, 160, 200));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    return QIcon(pm);
}

// The picture of the form's mail images: a small envelope.
QPixmap envelope()
{
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 90, 150), 1.2));
    p.setBrush(QColor(235, 240, 250));
    p.drawRect(QRectF(1.5, 4.5, 15, 10));
    p.drawPolyline(QPolygonF({QPointF(1.5, 4.5), QPointF(9, 10.5), QPointF(16.5, 4.5)}));
    return pm;
}



QString plainCaption(const QString& caption) { return QString(caption).remove(QLatin1Char('&')); }

void BarsView::build(QWidget* owner, const CommandBarsPtr& bars)
{
    QString sig;
    std::vector<CommandBarPtr> visible;
    for (const auto& b : bars->all()) {
        if (!b->Visible())
            continue;
        visible.push_back(b);
        sig += QStringLiteral("[%1|%2").arg(b->Name()).arg(b->Position());
        for (const auto& c : b->Controls()->all())
            sig += QStringLiteral("(%1|%2|%3|%4|%5|%6|%7|%8|%9)")
                       .arg(c->controlId())
                       .arg(c->Caption(), c->TooltipText())
                       .arg(c->FaceId())
                       .arg(c->Style())
                       .arg(c->Visible())
                       .arg(c->Enabled())
                       .arg(c->BeginGroup())
                       .arg(c->Width());
    }
    if (sig == signature)
        return;
    signature = sig;
    for (QWidget* area : {top, right}) {
        QLayoutItem* item;
        while ((item = area->layout()->takeAt(0))) {
            delete item->widget();
            delete item;
        }
    }
    for (const auto& b : visible) {
        const bool atRight = b->Position() == msoBarRight || b->Position() == msoBarLeft;
        auto* tb = new QToolBar(b->Name());
        tb->setObjectName(b->Name());
        tb->setOrientation(atRight ? Qt::Vertical : Qt::Horizontal);
        tb->setIconSize(QSize(16, 16));
        for (const auto& c : b->Controls()->all()) {
            if (!c->Visible())
                continue;
            if (c->BeginGroup() && !tb->actions().isEmpty())
                tb->addSeparator();
            const QString caption = plainCaption(c->Caption());
            auto* button = new QToolButton;
            button->setText(caption.isEmpty() ? c->TooltipText() : caption);
            // Every button says what it does, a picture alone too.
            button->setToolTip(!c->TooltipText().isEmpty() ? c->TooltipText() : caption);
            button->setAccessibleName(button->toolTip());
            button->setStatusTip(c->DescriptionText());
            button->setIcon(faceIcon(owner, c->FaceId(), c->Id()));
            int style = c->Style();
            if (style == msoButtonAutomatic) {
                if (caption.isEmpty())
                    style = msoButtonIcon;
                else if (c->BuiltIn())  // a menu shows words, a tool bar pictures
                    style = b->Name() == QLatin1String("Menu Bar") ? msoButtonCaption : msoButtonIcon;
                else
                    style = msoButtonCaption;
            }
            button->setToolButtonStyle(style == msoButtonIcon      ? Qt::ToolButtonIconOnly
                                       : style == msoButtonCaption ? Qt::ToolButtonTextOnly
                                                                   : Qt::ToolButtonTextBesideIcon);
            if (button->icon().isNull())
                button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            button->setEnabled(c->Enabled());
            button->setObjectName(QStringLiteral("ctl%1").arg(c->controlId()));
            QObject::connect(button, &QToolButton::clicked, owner, [owner, c] { guarded(owner, [&] { user::clickButton(c); }); });
            tb->addWidget(button);
        }
        (atRight ? right : top)->layout()->addWidget(tb);
    }
    right->setVisible(right->layout()->count() > 0);
}

QWidget* makeArea(bool vertical)
{
    auto* w = new QWidget;
    QBoxLayout* l = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(w)) : new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    if (vertical)
        l->setAlignment(Qt::AlignTop);
    else
        l->setAlignment(Qt::AlignLeft);
    return w;
}

QString itemText(const outlook::ItemPtr& item, const char* name)
{
    try {
        const vb::Variant v = item->get(QLatin1String(name));
        if (v.type() == vb::VarType::Date) {
            if (v.toDate().serial == 0 || v.toDate().serial == outlook::kNoDate)
                return {};
            return v.toString();
        }
        return v.toString();
    } catch (const vb::Error&) {
        return {};
    }
}

void ClickLabel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && onClick)
        onClick();
    QLabel::mousePressEvent(e);
}

}  // namespace mailhost::parts
