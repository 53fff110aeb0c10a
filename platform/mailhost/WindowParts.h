#pragma once
// Pieces the host's windows share (private to platform/mailhost): a person's
// action run with its error shown, the form files' sizes and colours,
// command-bar button faces, a window's command bars as tool bars, and the
// text of an item's field in a list.
#include "platform/office/CommandBars.h"
#include "platform/outlook/Outlook.h"

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <functional>

namespace mailhost::parts {

// Runs a person's action; a failure is shown, never thrown into the loop.
void guarded(QWidget* parent, const std::function<void()>& action);

// Points of the form files to pixels (96 dots per inch).
int px(double points);
// An OLE colour of the form files (a negative one is a system colour).
QColor colorOf(int32_t ole);
// The face of a command-bar button: built-in pictures for the client's own
// buttons, a coloured tile for a face number of its own.
QIcon faceIcon(QWidget* w, int faceId, int id);
// The picture of the form's mail images: a small envelope.
QPixmap envelope();
QString plainCaption(const QString& caption);  // without the "&" of the access key

// A label that answers a left click.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// The command bars of a window as tool bars; build() redraws only when the
// bars changed.
class BarsView {
public:
    QWidget* top = nullptr;    // the bars at the top
    QWidget* right = nullptr;  // the bars docked at the right edge
    QString signature;

    void build(QWidget* owner, const office::CommandBarsPtr& bars);
};

// An empty row (or column) that holds tool bars.
QWidget* makeArea(bool vertical);
// A built-in field of an item as a list shows it (empty for "no date").
QString itemText(const outlook::ItemPtr& item, const char* name);

}  // namespace mailhost::parts
