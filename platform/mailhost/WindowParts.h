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
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace mailhost::parts {

// Runs a person's action; a failure is shown, never thrown into the loop.
void guarded(QWidget* parent, const std::function<void()>& action);

// Points of the form files to pixels (96 dots per inch).
int px(double points);
// An OLE colour of the form files (a negative one is a system colour).
QColor colorOf(int32_t ole);
// The face of a command-bar button: the icon theme's picture by its
// freedesktop name where one fits, else a small bundled picture; a face
// number nobody uses here gets a coloured tile.
QIcon faceIcon(QWidget* w, int faceId, int id);
// The picture of a ribbon control's built-in image (imageMso); null for a
// name it does not know.
QIcon ribbonImage(const QString& imageMso);
// Where the display has no icon theme (a virtual display), an installed
// theme serves the freedesktop names.
void useInstalledIconTheme();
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

// An item of a folder as the client's item lists show it: From (a post's
// poster), Subject, Received (a post's posting time, a sent mail's sending
// time).
struct ListedItem {
    QString entryId, from, subject, received;
    bool unread = false;
};
// A folder's items, newest first (items of the same time: the later one
// first).
std::vector<ListedItem> listedItems(const outlook::FolderPtr& folder);
// An item list's columns (From, Subject, Received), wide enough for what
// they show; the subject takes the room left.
void setUpItemList(QTreeWidget* list);
// Shows the items (the list is made again only when they changed); the
// selection stays on the items still there.
void showItems(QTreeWidget* list, const std::vector<ListedItem>& items);
// A double-click on a row: the item opens in its window, read from then on.
void openListedItem(const outlook::ApplicationPtr& app, QTreeWidgetItem* row);

}  // namespace mailhost::parts
