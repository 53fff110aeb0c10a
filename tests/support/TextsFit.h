#pragma once
// Whether a window shows its texts whole: the texts its controls cut short
// at the window's present size, measured with the controls' own fonts.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QWidget>

namespace testsupport {

// Whether another visible control of the same parent lies over part of w
// (a line of controls moved apart too little).
inline bool covered(QWidget* window, QWidget* w)
{
    if (!w->parentWidget())
        return false;
    for (QWidget* sibling : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (sibling != w && sibling->isVisibleTo(window) && sibling->geometry().intersects(w->geometry()))
            return true;
    return false;
}

// A button or label narrower than its text needs with its font (a label of
// several lines: lower than its lines, or narrower than its longest word; a
// label of one line: lower than that line), a frame narrower than its
// title, or any of them reaching beyond the window or lying partly under
// another control of its parent. Hidden controls do not count.
inline QStringList textsCutShort(QWidget* window)
{
    QStringList cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        QString text;
        bool fits = true;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
            // A push button's hint has the style's least width; its text
            // needs only itself and the margins.
            int needed = button->sizeHint().width();
            if (qobject_cast<QPushButton*>(button))
                needed = button->fontMetrics().horizontalAdvance(text) +
                         2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            fits = needed <= button->width();
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height() &&
                                           label->minimumSizeHint().width() <= label->width()
                                     : label->sizeHint().width() <= label->width() &&
                                           label->sizeHint().height() <= label->height();
        } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            text = frame->title();
            fits = frame->minimumSizeHint().width() <= frame->width();
        } else {
            continue;
        }
        const QRect place(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!text.isEmpty() && (!fits || !window->rect().contains(place) || covered(window, w)))
            cut << text;
    }
    return cut;
}

}  // namespace testsupport
