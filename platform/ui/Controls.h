#pragma once
// The window toolkit's controls as the system's forms use them: the
// original's members (Caption, Text, Value, ListIndex, ItemData, Left/Top/
// Width/Height in twips, BackColor as an OLE colour ...) over Qt widgets.
// Events are Qt signals named after the original's events (Click, Change).
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "platform/vb/Variant.h"

class QLineEdit;
class QPlainTextEdit;

namespace ui {

// ---- Units ------------------------------------------------------------------
// Forms measure in twips: 15 twips per pixel (96 dots per inch), on both axes.
constexpr int TwipsPerPixelX = 15;
constexpr int TwipsPerPixelY = 15;
int toPixels(int twips);   // rounded to the nearest pixel
int toTwips(int pixels);

// ---- Colours ----------------------------------------------------------------
// OLE colours: 0x00BBGGRR, or a system colour 0x80000000 | index.
using OleColor = int32_t;
enum SysColorIndex : int {
    COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9, COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18, COLOR_INFOTEXT = 23, COLOR_INFOBK = 24,
};
constexpr OleColor vbButtonFace = static_cast<OleColor>(0x8000000F);
constexpr OleColor vbWindowBackground = static_cast<OleColor>(0x80000005);
constexpr OleColor vbWindowText = static_cast<OleColor>(0x80000008);
constexpr OleColor vbHighlight = static_cast<OleColor>(0x8000000D);
constexpr OleColor vbHighlightText = static_cast<OleColor>(0x8000000E);
constexpr OleColor vbButtonText = static_cast<OleColor>(0x80000012);
constexpr OleColor vbGrayText = static_cast<OleColor>(0x80000011);
constexpr OleColor vbInfoText = static_cast<OleColor>(0x80000017);
constexpr OleColor vbInfoBackground = static_cast<OleColor>(0x80000018);
constexpr OleColor vbBlack = 0x000000, vbWhite = 0xFFFFFF, vbRed = 0x0000FF, vbBlue = 0xFF0000;

// The system colour of a role (COLOR_BTNFACE ...) as 0x00BBGGRR, from the
// application palette.
OleColor GetSysColor(int index);
// An OLE colour (plain or system) as a Qt colour.
QColor toQColor(OleColor color);
OleColor fromQColor(const QColor& color);
// RGB(r, g, b) as the language builds it.
constexpr OleColor RGB(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// ---- Mouse pointer ----------------------------------------------------------
enum MousePointerConstants : int { vbDefault = 0, vbArrow = 1, vbCrosshair = 2, vbIbeam = 3, vbHourglass = 11,
                                    vbArrowHourglass = 13, vbCustom = 99 };
// Screen.MousePointer: 11 shows the hourglass over the whole program, 0 the
// normal pointer again.
void setScreenMousePointer(int pointer);
int screenMousePointer();
// The hourglass for the life of the object; the pointer before comes back.
class HourglassPointer {
public:
    HourglassPointer();
    ~HourglassPointer();
    HourglassPointer(const HourglassPointer&) = delete;
    HourglassPointer& operator=(const HourglassPointer&) = delete;

private:
    int m_before;
};

// ---- Common members ---------------------------------------------------------
// Members every control shares: position and size in twips, Visible as the
// control's own flag, BackColor/ForeColor as OLE colours, font, focus, repaint.
// Mixed into each control class (Self is the widget class).
template <class Self>
class ControlMembers {
public:
    int Left() const { return toTwips(w().x()); }
    int Top() const { return toTwips(w().y()); }
    int Width() const { return toTwips(w().width()); }
    int Height() const { return toTwips(w().height()); }
    void setLeft(int twips) { w().move(toPixels(twips), w().y()); }
    void setTop(int twips) { w().move(w().x(), toPixels(twips)); }
    void setWidth(int twips) { w().resize(toPixels(twips), w().height()); }
    void setHeight(int twips) { w().resize(w().width(), toPixels(twips)); }
    // Move left, top [, width [, height]] in twips; -1 keeps a value.
    void Move(int left, int top, int width = -1, int height = -1)
    {
        w().setGeometry(toPixels(left), toPixels(top), width < 0 ? w().width() : toPixels(width),
                        height < 0 ? w().height() : toPixels(height));
    }
    // The control's own Visible flag (true inside a hidden form as well).
    bool Visible() const { return !(w().isHidden() && w().testAttribute(Qt::WA_WState_ExplicitShowHide)); }
    void setVisibleFlag(bool visible) { w().setVisible(visible); }
    bool Enabled() const { return w().isEnabled(); }
    OleColor BackColor() const { return w().property("vbBackColor").isValid() ? w().property("vbBackColor").toInt() : vbButtonFace; }
    void setBackColor(OleColor color) { applyColor("vbBackColor", w().backgroundRole(), color); w().setAutoFillBackground(true); }
    OleColor ForeColor() const { return w().property("vbForeColor").isValid() ? w().property("vbForeColor").toInt() : vbButtonText; }
    void setForeColor(OleColor color) { applyColor("vbForeColor", w().foregroundRole(), color); }
    void setFontFace(const QString& name, double size = 0, bool bold = false)
    {
        QFont f = w().font();
        if (!name.isEmpty())
            f.setFamily(name);
        if (size > 0)
            f.setPointSizeF(size);
        f.setBold(bold);
        w().setFont(f);
    }
    QString FontName() const { return w().font().family(); }
    double FontSize() const { return w().font().pointSizeF(); }
    bool FontBold() const { return w().font().bold(); }
    void setFontName(const QString& name) { QFont f = w().font(); f.setFamily(name); w().setFont(f); }
    void setFontSize(double size) { QFont f = w().font(); f.setPointSizeF(size); w().setFont(f); }
    void setFontBold(bool bold) { QFont f = w().font(); f.setBold(bold); w().setFont(f); }
    // MousePointer over the control: 0 default, 11 hourglass, 99 the MouseIcon.
    int MousePointer() const { return w().property("vbMousePointer").toInt(); }
    void setMousePointer(int pointer)
    {
        w().setProperty("vbMousePointer", pointer);
        if (pointer == vbDefault)
            w().unsetCursor();
        else if (pointer == vbCustom && w().property("vbMouseIcon").isValid())
            w().setCursor(QCursor(w().property("vbMouseIcon").template value<QPixmap>()));
        else
            w().setCursor(pointer == vbHourglass ? Qt::WaitCursor : pointer == vbCrosshair ? Qt::CrossCursor
                          : pointer == vbIbeam ? Qt::IBeamCursor : pointer == 99 ? Qt::PointingHandCursor
                          : Qt::ArrowCursor);
    }
    void setMouseIcon(const QPixmap& icon)
    {
        w().setProperty("vbMouseIcon", icon);
        if (MousePointer() == vbCustom)
            setMousePointer(vbCustom);
    }
    void SetFocus() { w().setFocus(Qt::OtherFocusReason); }
    void Refresh() { w().repaint(); }
    qint64 hWnd() const { return static_cast<qint64>(w().winId()); }
    QString Name() const { return w().objectName(); }
    QString ToolTipText() const { return w().toolTip(); }
    void setToolTipText(const QString& text) { w().setToolTip(text); }

private:
    Self& w() { return static_cast<Self&>(*this); }
    const Self& w() const { return static_cast<const Self&>(*this); }
    void applyColor(const char* prop, QPalette::ColorRole role, OleColor color)
    {
        w().setProperty(prop, color);
        QPalette p = w().palette();
        p.setColor(role, toQColor(color));
        if (role == QPalette::Window || role == QPalette::Button)
            p.setColor(QPalette::Base, toQColor(color));
        w().setPalette(p);
    }
};

// ---- Controls ---------------------------------------------------------------
class CommandButton : public QPushButton, public ControlMembers<CommandButton> {
    Q_OBJECT
public:
    explicit CommandButton(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
    // Value = True presses the button from code (runs Click).
    void setValue(bool pressed) { if (pressed) click(); }
    // Default (Enter) and Cancel (Escape) buttons of the form.
    void setDefaultButton(bool on) { setDefault(on); setAutoDefault(on); }
    void setCancelButton(bool on) { setProperty("vbCancel", on); }
    bool isCancelButton() const { return property("vbCancel").toBool(); }
signals:
    void Click();
};

class Label : public QLabel, public ControlMembers<Label> {
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
    // Runs Click as a mouse click would.
    void click() { emit Click(); }
signals:
    void Click();
    void MouseMove();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
};

// Image: a picture that can be clicked.
class Image : public QLabel, public ControlMembers<Image> {
    Q_OBJECT
public:
    explicit Image(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture) { setPixmap(picture); }
    QPixmap Picture() const { return pixmap(); }
    void click() { emit Click(); }
signals:
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// TextBox: single-line by default; MultiLine (set before the text, as at
// design time) switches to a multi-line editor with an optional vertical
// scroll bar. PasswordChar "*" masks every character. Locked = read-only.
class TextBox : public QWidget, public ControlMembers<TextBox> {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);
    QString Text() const;
    void setText(const QString& text);  // runs Change when the text differs
    bool MultiLine() const { return m_multi != nullptr; }
    void setMultiLine(bool multiLine, bool verticalScrollBar = true);
    QString PasswordChar() const { return m_passwordChar; }
    void setPasswordChar(const QString& ch);
    bool Locked() const { return m_locked; }
    void setLocked(bool locked);
    int MaxLength() const { return m_maxLength; }
    void setMaxLength(int length);
    int SelStart() const;
    void setSelStart(int pos);
    int SelLength() const;
    void setSelLength(int length);
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* plainTextEdit() const { return m_multi; }
signals:
    void Change();

private:
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    QString m_passwordChar;
    bool m_locked = false;
    int m_maxLength = 0;
};

// CheckBox: Value 0 unticked, 1 ticked, 2 greyed; another value raises 380.
// Setting a new value runs Click, as a user's click does.
enum CheckBoxValue : int { vbUnchecked = 0, vbChecked = 1, vbGrayed = 2 };
class CheckBox : public QCheckBox, public ControlMembers<CheckBox> {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    int Value() const;
    void setValue(int value);
    void setValue(const vb::Variant& value);  // 16-bit conversion, then as above
    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
signals:
    void Click();
};

// OptionButton: buttons with one container are exclusive; setting Value True
// runs Click.
class OptionButton : public QRadioButton, public ControlMembers<OptionButton> {
    Q_OBJECT
public:
    explicit OptionButton(QWidget* parent = nullptr);
    bool Value() const { return isChecked(); }
    void setValue(bool value) { setChecked(value); }
    QString Caption() const { return text(); }
    void setCaption(const QString& caption) { setText(caption); }
signals:
    void Click();
};

// Shared list members of combo and list boxes.
// ComboBox Style: 0 drop-down combo (editable), 2 drop-down list.
enum ComboStyle : int { vbComboDropdown = 0, vbComboSimple = 1, vbComboDropdownList = 2 };
class ComboBox : public QComboBox, public ControlMembers<ComboBox> {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);
    int Style() const { return m_style; }
    void setStyle(int style);
    // AddItem text [, index]: at the end, or before the 0-based index.
    void AddItem(const QString& text, int index = -1);
    void RemoveItem(int index);  // 0-based; out of range raises 5
    void Clear();
    int ListCount() const { return count(); }
    QString List(int index) const;  // "" outside the list, as the original
    void setList(int index, const QString& text);
    int ListIndex() const { return currentIndex(); }
    void setListIndex(int index);  // -1 selects none; beyond the list raises 380
    int32_t ItemData(int index) const;  // out of range raises 381
    void setItemData(int index, int32_t data);
    int NewIndex() const { return m_newIndex; }
    // Text: the shown text. In the drop-down-list style, setting a text that is
    // not in the list (compared without case) raises 383 and changes nothing;
    // a listed text selects that entry.
    QString Text() const;
    void setText(const QString& text);
    bool Sorted() const { return m_sorted; }
    void setSorted(bool sorted) { m_sorted = sorted; }
signals:
    void Click();   // the selection changed (by the user or from code)
    void Change();  // the text of an editable combo was typed

private:
    int m_style = vbComboDropdown;
    int m_newIndex = -1;
    bool m_sorted = false;
};

class ListBox : public QListWidget, public ControlMembers<ListBox> {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent = nullptr);
    void AddItem(const QString& text, int index = -1);
    void RemoveItem(int index);
    void Clear();
    int ListCount() const { return count(); }
    QString List(int index) const;
    void setList(int index, const QString& text);
    int ListIndex() const { return currentRow(); }
    void setListIndex(int index);
    int32_t ItemData(int index) const;
    void setItemData(int index, int32_t data);
    int NewIndex() const { return m_newIndex; }
    bool Selected(int index) const;
    void setSelected(int index, bool selected);
    QString Text() const;  // the selected entry's text
    bool Sorted() const { return m_sorted; }
    void setSorted(bool sorted) { m_sorted = sorted; }
signals:
    void Click();
    void DblClick();

private:
    int m_newIndex = -1;
    bool m_sorted = false;
};

class Frame : public QGroupBox, public ControlMembers<Frame> {
    Q_OBJECT
public:
    explicit Frame(QWidget* parent = nullptr);
    QString Caption() const { return title(); }
    void setCaption(const QString& caption) { setTitle(caption); }
};

// Shape: a rectangle that marks a place on the form (drawn only when visible).
class Shape : public QFrame, public ControlMembers<Shape> {
    Q_OBJECT
public:
    explicit Shape(QWidget* parent = nullptr);
};

// Line: a separator line.
class Line : public QFrame, public ControlMembers<Line> {
    Q_OBJECT
public:
    explicit Line(QWidget* parent = nullptr);
    // End points in twips; the line is drawn horizontal or vertical.
    void setPoints(int x1, int y1, int x2, int y2);
};

// TabStrip: tabs with a key and a caption. Adding tabs selects the first one
// silently; Click runs when the user picks a tab or code selects another one.
class TabStrip : public QTabBar, public ControlMembers<TabStrip> {
    Q_OBJECT
public:
    explicit TabStrip(QWidget* parent = nullptr);
    void TabsClear();
    int TabsAdd(const QString& key, const QString& caption);  // returns the 1-based index
    int TabsCount() const { return count(); }
    // SelectedItem: its 1-based index (0 when none), key and caption.
    int SelectedIndex() const { return currentIndex() + 1; }
    QString SelectedKey() const;
    QString SelectedCaption() const;
    void setSelectedIndex(int index);  // 1-based; runs Click when it changes
    QString TabKey(int index) const;
    QString TabCaption(int index) const;
signals:
    void Click();

private:
    QStringList m_keys;
    bool m_silent = false;
};

// DTPicker: a date or time picker. Value is an automation date: the time of
// day in the time format, the date in the date formats.
enum DTPickerFormat : int { dtpLongDate = 0, dtpShortDate = 1, dtpTime = 2, dtpCustom = 3 };
class DTPicker : public QDateTimeEdit, public ControlMembers<DTPicker> {
    Q_OBJECT
public:
    explicit DTPicker(QWidget* parent = nullptr);
    int Format() const { return m_format; }
    void setFormat(int format);
    vb::DateValue Value() const;
    void setValue(vb::DateValue value);
    void setValue(const vb::Variant& value);  // a date or a text that reads as one; else 13
signals:
    void Change();

private:
    int m_format = dtpShortDate;
};

// Run-time controls: Controls.Add(progId, name) makes the control of a
// registered identifier ("Qln_Settings.ctlGeneral" ...) as a child widget.
using ControlFactory = std::function<QWidget*(QWidget* parent)>;
void registerControlFactory(const QString& progId, ControlFactory factory);
void unregisterControlFactory(const QString& progId);
bool isControlRegistered(const QString& progId);

}  // namespace ui
