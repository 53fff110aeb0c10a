// Pieces the host's windows share: a person's action with its error shown,
// sizes and colours of the form files, faces of command-bar buttons, the
// command bars as tool bars, and the text of an item's field in a list.
#include "platform/mailhost/WindowParts.h"
#include "platform/office/UserScript.h"
#include "platform/outlook/UserScript.h"
#include "platform/ui/MsgBox.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSet>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QLayout>
#include <QMouseEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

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
// The bundled pictures, for faces the desktop's icon theme has no name for
// (and for every face where no theme is installed). Each is drawn on a
// 16-unit square, so it is sharp at the bars' 16 and the ribbon's 32 pixels.
using Painting = void (*)(QPainter&);

const QColor kInk(60, 60, 60);
const QColor kPaper(250, 250, 250);

void paintPrinter(QPainter& p)
{
    p.setPen(kInk);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));   // the sheet going in
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(QRectF(1.5, 6.5, 13, 6));  // the body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));  // the sheet coming out
}

void paintGear(QPainter& p)
{
    p.translate(8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 120, 135));
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-1.3, -7.5, 2.6, 4));
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), 5.2, 5.2);
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(0, 0), 2.2, 2.2);
}

void paintChart(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(1.5, 1), QPointF(1.5, 14.5));
    p.drawLine(QPointF(1.5, 14.5), QPointF(15, 14.5));
    p.setPen(Qt::NoPen);
    const struct {
        double x, top;
        QColor color;
    } bars[] = {{3.5, 8, QColor(70, 130, 200)}, {7, 4, QColor(220, 120, 40)}, {10.5, 9.5, QColor(80, 160, 80)}};
    for (const auto& b : bars) {
        p.setBrush(b.color);
        p.drawRect(QRectF(b.x, b.top, 2.8, 14 - b.top));
    }
}

void paintMagnifier(QPainter& p)
{
    p.setPen(QPen(QColor(70, 90, 120), 1.6));
    p.setBrush(QColor(215, 232, 250));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(QPen(QColor(90, 70, 50), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
}

void paintSheets(QPainter& p)
{
    p.setPen(kInk);
    p.setBrush(QColor(225, 225, 225));
    p.drawRect(QRectF(1.5, 1.5, 8, 10));
    p.setBrush(kPaper);
    p.drawRect(QRectF(6.5, 4.5, 8, 10));
    p.drawLine(QPointF(8.5, 7.5), QPointF(12.5, 7.5));
    p.drawLine(QPointF(8.5, 10.5), QPointF(12.5, 10.5));
}

void paintDownload(QPainter& p)
{
    p.setPen(QPen(QColor(40, 110, 60), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(8, 1.5), QPointF(8, 9.5));
    p.drawPolyline(QPolygonF({QPointF(4.5, 6.5), QPointF(8, 10), QPointF(11.5, 6.5)}));
    p.setPen(QPen(kInk, 1.4));
    p.drawPolyline(QPolygonF({QPointF(1.5, 10.5), QPointF(1.5, 14.5), QPointF(14.5, 14.5), QPointF(14.5, 10.5)}));
}

void paintTick(QPainter& p, const QPointF& at, double scale)
{
    p.save();
    p.translate(at);
    p.scale(scale, scale);
    p.setPen(QPen(QColor(30, 140, 50), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    p.restore();
}

void paintDone(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 245, 225));
    p.drawEllipse(QPointF(8, 8), 7.5, 7.5);
    paintTick(p, QPointF(0, 0), 1.0);
}

void paintBook(QPainter& p)
{
    p.setPen(kInk);
    p.setBrush(QColor(60, 100, 170));
    p.drawRect(QRectF(2.5, 1.5, 10, 13));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 12.5, 8, 2));
    p.setPen(QPen(QColor(230, 230, 240), 1));
    p.drawLine(QPointF(5, 4.5), QPointF(10.5, 4.5));
}

void paintBookMarked(QPainter& p)
{
    paintBook(p);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(11.5, 11), 4.3, 4.3);
    paintTick(p, QPointF(7.2, 6.6), 0.6);
}

void paintTask(QPainter& p)
{
    p.setPen(kInk);
    p.setBrush(QColor(200, 160, 100));
    p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13.5), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4, 3.5, 8, 10));
    p.setBrush(QColor(120, 120, 120));
    p.drawRect(QRectF(6, 0.5, 4, 2.5));
    p.setPen(QPen(QColor(30, 140, 50), 1.3));
    p.drawPolyline(QPolygonF({QPointF(5, 6.5), QPointF(6, 7.5), QPointF(7.5, 5.5)}));
    p.drawPolyline(QPolygonF({QPointF(5, 10.5), QPointF(6, 11.5), QPointF(7.5, 9.5)}));
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(8.5, 6.5), QPointF(11, 6.5));
    p.drawLine(QPointF(8.5, 10.5), QPointF(11, 10.5));
}

void paintTicket(QPainter& p)
{
    QPainterPath stub;
    stub.addRoundedRect(QRectF(0.5, 3.5, 15, 9), 1.5, 1.5);
    QPainterPath notches;
    notches.addEllipse(QPointF(0.5, 8), 2, 2);
    notches.addEllipse(QPointF(15.5, 8), 2, 2);
    p.setPen(QPen(QColor(150, 90, 20), 1));
    p.setBrush(QColor(250, 200, 80));
    p.drawPath(stub.subtracted(notches));
    p.setPen(QPen(QColor(150, 90, 20), 1, Qt::DotLine));
    p.drawLine(QPointF(11, 4.5), QPointF(11, 11.5));
    p.setPen(QPen(QColor(120, 70, 10), 1.2));
    p.drawLine(QPointF(3.5, 6.5), QPointF(8.5, 6.5));
    p.drawLine(QPointF(3.5, 9.5), QPointF(7, 9.5));
}

QIcon bundled(Painting paint)
{
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        paint(p);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// The faces the helpdesk's buttons use, by face number or by the ribbon's
// built-in image name: the icon theme's freedesktop name where one fits
// (empty where none does), and the bundled picture.
const struct Face {
    int faceId;
    const char* imageMso;
    const char* themeName;
    Painting paint;
} kFaces[] = {
    {488, nullptr, "preferences-system", paintGear},            // settings
    {419, nullptr, nullptr, paintChart},                        // statistics
    {3981, nullptr, "edit-find", paintMagnifier},               // search closed tickets
    {19, nullptr, "edit-copy", paintSheets},                    // copy
    {2126, nullptr, "emblem-downloads", paintDownload},         // retrieve online tickets
    {2650, "FilePrepareMenu", nullptr, paintDone},              // close ticket
    {843, nullptr, nullptr, paintBook},                         // add to the knowledge base
    {1848, nullptr, nullptr, paintBookMarked},                  // marked for the knowledge base
    {1997, "CopyToPersonalTaskList", nullptr, paintTask},       // task
    {3200, nullptr, nullptr, paintTicket},                      // create a ticket
};

QIcon faceOf(const Face& face)
{
    QIcon own = bundled(face.paint);
    return face.themeName ? QIcon::fromTheme(QLatin1String(face.themeName), own) : own;
}

// A face number the table does not know: a small tile of its own colour.
QIcon tile(int faceId)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromHsv((faceId * 47) % 360, 160, 200));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    return QIcon(pm);
}
}  // namespace

void useInstalledIconTheme()
{
    // Without a desktop (a virtual display) Qt knows no theme: take an
    // installed one that has the names, else the bundled pictures stay.
    if (QIcon::hasThemeIcon(QStringLiteral("edit-copy")))
        return;
    for (const char* theme : {"Adwaita", "breeze", "Tango", "gnome"}) {
        for (const QString& root : QIcon::themeSearchPaths())
            if (QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(theme) + QStringLiteral("/index.theme"))) {
                QIcon::setFallbackThemeName(QLatin1String(theme));
                return;
            }
    }
}

QIcon faceIcon(QWidget* w, int faceId, int id)
{
    QStyle* st = w->style();
    switch (id) {
    case builtin::Save: return QIcon::fromTheme(QStringLiteral("document-save"), st->standardIcon(QStyle::SP_DialogSaveButton));
    case builtin::PrintMenu:
    case builtin::PrintToolbar: return QIcon::fromTheme(QStringLiteral("document-print"), bundled(paintPrinter));
    case builtin::EditMode: return st->standardIcon(QStyle::SP_FileDialogDetailedView);
    default: break;
    }
    if (faceId <= 0)
        return {};
    for (const Face& face : kFaces)
        if (face.faceId == faceId)
            return faceOf(face);
    return tile(faceId);
}

QIcon ribbonImage(const QString& imageMso)
{
    for (const Face& face : kFaces)
        if (face.imageMso && imageMso == QLatin1String(face.imageMso))
            return faceOf(face);
    return {};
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
    for (QWidget* area : {top, right}) {
        QLayoutItem* item;
        while ((item = area->layout()->takeAt(0))) {
            delete item->widget();
            delete item;
        }
    }
    for (const auto& b : visible) {
        const bool atRight = b->Position() == msoBarRight || b->Position() == msoBarLeft;
        // Each bar is the window's only once it is in its row: a control
        // another process deletes meanwhile ends the build with an error, and
        // what was made of the bar goes with it.
        auto tb = std::make_unique<QToolBar>(b->Name());
        tb->setObjectName(b->Name());
        tb->setOrientation(atRight ? Qt::Vertical : Qt::Horizontal);
        tb->setIconSize(QSize(16, 16));
        for (const auto& c : b->Controls()->all()) {
            if (!c->Visible())
                continue;
            if (c->BeginGroup() && !tb->actions().isEmpty())
                tb->addSeparator();
            const QString caption = plainCaption(c->Caption());
            auto* button = new QToolButton(tb.get());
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
        (atRight ? right : top)->layout()->addWidget(tb.release());
    }
    right->setVisible(right->layout()->count() > 0);
    // Only a build that came to its end is the bars' picture; after an error
    // the next one starts again.
    signature = sig;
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

std::vector<ListedItem> listedItems(const outlook::FolderPtr& folder)
{
    struct Row {
        ListedItem item;
        double time = 0;
        int position = 0;
    };
    std::vector<Row> rows;
    auto items = folder->Items();
    const int32_t count = items->Count();
    for (int32_t i = 1; i <= count; ++i) {
        auto item = items->Item(i);
        Row r;
        r.position = i;
        r.item.entryId = item->EntryID();
        r.item.subject = item->Subject();
        r.item.unread = item->UnRead();
        r.item.from = itemText(item, "SenderName");
        for (const char* when : {"ReceivedTime", "SentOn"}) {
            r.item.received = itemText(item, when);
            if (!r.item.received.isEmpty()) {
                r.time = item->get(QLatin1String(when)).toDate().serial;
                break;
            }
        }
        rows.push_back(std::move(r));
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.time != b.time ? a.time > b.time : a.position > b.position;
    });
    std::vector<ListedItem> out;
    for (auto& r : rows)
        out.push_back(std::move(r.item));
    return out;
}

void setUpItemList(QTreeWidget* list)
{
    list->setHeaderLabels({QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("Received")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(60);
    header->setSectionResizeMode(0, QHeaderView::Interactive);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
}

void showItems(QTreeWidget* list, const std::vector<ListedItem>& items)
{
    QString sig;
    for (const ListedItem& i : items)
        sig += i.entryId + QChar(1) + i.from + QChar(1) + i.subject + QChar(1) + i.received + QChar(i.unread ? 'u' : 'r') +
               QChar(2);
    if (list->property("qlnShown").toString() == sig && list->topLevelItemCount() == static_cast<int>(items.size()))
        return;
    list->setProperty("qlnShown", sig);
    QSet<QString> selected;
    for (QTreeWidgetItem* it : list->selectedItems())
        selected.insert(it->data(0, Qt::UserRole).toString());
    QSignalBlocker block(list);
    list->clear();
    for (const ListedItem& i : items) {
        auto* row = new QTreeWidgetItem(list);
        row->setText(0, i.from);
        row->setText(1, i.subject);
        row->setText(2, i.received);
        row->setToolTip(1, i.subject);
        row->setData(0, Qt::UserRole, i.entryId);
        if (i.unread) {
            QFont f = row->font(1);
            f.setBold(true);
            for (int c = 0; c < 3; ++c)
                row->setFont(c, f);
        }
        row->setSelected(selected.contains(i.entryId));
    }
    // The sender's column as wide as its names, within reason.
    list->resizeColumnToContents(0);
    list->setColumnWidth(0, std::min(std::max(list->columnWidth(0), 120), 260));
}

void openListedItem(const outlook::ApplicationPtr& app, QTreeWidgetItem* row)
{
    auto ns = app->GetNamespace(QStringLiteral("MAPI"));
    auto item = ns->GetItemFromID(row->data(0, Qt::UserRole).toString());
    // The item a person opens is read from then on (marked before its
    // window takes its working copy).
    if (item->UnRead()) {
        item->SetUnRead(false);
        item->Save();
    }
    outlook::user::openItem(app, item);
}

void ClickLabel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && onClick)
        onClick();
    QLabel::mousePressEvent(e);
}

}  // namespace mailhost::parts
