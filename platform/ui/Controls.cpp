/*
 * Implements the form controls as Qt widget subclasses that turn property reads and writes into Qt
 * calls and Qt signals into events such as Click, Change and DblClick. Bad values raise error 380,
 * bad list or tab indexes raise 381, and setting Text on a drop-down list raises 383. List edits
 * block signals through QSignalBlocker or m_silent, so code that adds, removes or clears entries
 * fires no Click. Shared helpers convert twips to pixels and OLE colours to QColor, with system
 * colour indices read from the application palette. They also keep a process-wide screen mouse
 * pointer as a Qt override cursor, and a registry, keyed ignoring case, of factories that build
 * controls by ProgID at run time.
 */
#include "platform/ui/Controls.h"

#include "platform/vb/DateTime.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <cmath>

namespace ui {

namespace {
// These error numbers are raised for a bad property value, a bad list or tab index, and a write to
// Text on a drop-down list.
constexpr int32_t InvalidPropertyValue = 380;
constexpr int32_t InvalidPropertyArrayIndex = 381;
constexpr int32_t TextPropertyReadOnly = 383;

// The function-local static is built on first use and shared by registration, removal and lookup.
// Its keys are case-folded ProgIDs.
QHash<QString, ControlFactory>& controlFactories()
{
    static QHash<QString, ControlFactory> factories;
    return factories;
}

// Maps a system colour index to a palette role. Any index without its own case, including the ones
// listed just before default, gets the Button role.
QPalette::ColorRole roleOf(int index)
{
    switch (index) {
    case COLOR_WINDOW: return QPalette::Base;
    case COLOR_WINDOWTEXT:
    case COLOR_MENUTEXT:
    case COLOR_CAPTIONTEXT: return QPalette::Text;
    case COLOR_HIGHLIGHT:
    case COLOR_ACTIVECAPTION: return QPalette::Highlight;
    case COLOR_HIGHLIGHTTEXT: return QPalette::HighlightedText;
    case COLOR_BTNTEXT: return QPalette::ButtonText;
    case COLOR_BTNSHADOW: return QPalette::Dark;
    case COLOR_GRAYTEXT: return QPalette::PlaceholderText;
    case COLOR_INFOTEXT: return QPalette::ToolTipText;
    case COLOR_INFOBK: return QPalette::ToolTipBase;
    case COLOR_MENU:
    case COLOR_BACKGROUND:
    case COLOR_INACTIVECAPTION:
    case COLOR_SCROLLBAR:
    case COLOR_WINDOWFRAME:
    case COLOR_BTNFACE:
    default: return QPalette::Button;
    }
}

// Without a QApplication, for example in a run with only QCoreApplication, a default-built
// QPalette is used, so colour lookups still return a value.
QPalette appPalette()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::palette() : QPalette();
}

// The value is kept even when there is no GUI, so screenMousePointer reports what was last set.
int& screenPointer()
{
    static int pointer = vbDefault;
    return pointer;
}

// Pointer values that are not listed show the plain arrow.
Qt::CursorShape cursorOf(int pointer)
{
    switch (pointer) {
    case vbCrosshair: return Qt::CrossCursor;
    case vbIbeam: return Qt::IBeamCursor;
    case vbHourglass: return Qt::WaitCursor;
    case vbArrowHourglass: return Qt::BusyCursor;
    default: return Qt::ArrowCursor;
    }
}

bool hasGuiApp() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }
}  // namespace

// Rounds to the nearest pixel, halves away from zero, so toTwips(toPixels(t)) can differ from t;
// toTwips is always an exact multiple.
int toPixels(int twips) { return static_cast<int>(std::lround(twips / static_cast<double>(TwipsPerPixelX))); }
int toTwips(int pixels) { return pixels * TwipsPerPixelX; }

// Takes the colour from the Active group of the role mapped from the index, returned as plain RGB.
OleColor GetSysColor(int index) { return fromQColor(appPalette().color(QPalette::Active, roleOf(index))); }

QColor toQColor(OleColor color)
{
    // A set high bit marks a system colour whose index is the low byte, so 0x80000005 asks roleOf
    // for index 5. Otherwise red is the low byte, then green, then blue: 0x00FF8000 gives red
    // 0x00, green 0x80 and blue 0xFF.
    const uint32_t u = static_cast<uint32_t>(color);
    if (u & 0x80000000u)
        return appPalette().color(QPalette::Active, roleOf(static_cast<int>(u & 0xFF)));
    return QColor(u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF);
}

// Alpha is dropped, and the result is always a plain RGB value, never a system colour index.
OleColor fromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// Qt override cursors form a stack. The loop pops every level, including levels pushed by other
// code, and then pushes at most one, so vbDefault leaves no override cursor at all.
void setScreenMousePointer(int pointer)
{
    if (hasGuiApp()) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        if (pointer != vbDefault)
            QApplication::setOverrideCursor(QCursor(cursorOf(pointer)));
    }
    screenPointer() = pointer;
}

int screenMousePointer() { return screenPointer(); }

// Restores the pointer seen at construction instead of vbDefault. Nested instances unwind
// correctly only when destroyed in reverse order of creation.
HourglassPointer::HourglassPointer() : m_before(screenMousePointer()) { setScreenMousePointer(vbHourglass); }
HourglassPointer::~HourglassPointer() { setScreenMousePointer(m_before); }

// ---- CommandButton, Label, Image ----------------------------------------------
CommandButton::CommandButton(QWidget* parent) : QPushButton(parent)
{
    // Keeps the button from becoming the dialog's default button just because it has focus.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &CommandButton::Click);
}

Label::Label(QWidget* parent) : QLabel(parent) { setWordWrap(true); }

void Label::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    // Click fires only when the left button is released inside the label, so pressing and then
    // dragging off cancels it.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit Click();
}

void Label::mouseMoveEvent(QMouseEvent* e)
{
    QLabel::mouseMoveEvent(e);
    // Qt delivers move events here only while a button is held, because mouse tracking is not
    // turned on.
    emit MouseMove();
}

Image::Image(QWidget* parent) : QLabel(parent) {}

void Image::mouseReleaseEvent(QMouseEvent* e)
{
    QLabel::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit Click();
}

// ---- TextBox ---------------------------------------------------------------------
TextBox::TextBox(QWidget* parent) : QWidget(parent)
{
    // The wrapper holds either a QLineEdit or a QPlainTextEdit. Exactly one of m_line and m_multi
    // is non-null, and every method branches on which one it is.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_line = new QLineEdit(this);
    layout->addWidget(m_line);
    // Focusing the TextBox puts the keyboard focus in the editor it wraps.
    setFocusProxy(m_line);
    // textChanged fires for changes made by code as well, so setText also raises Change.
    connect(m_line, &QLineEdit::textChanged, this, &TextBox::Change);
}

QString TextBox::Text() const { return m_multi ? m_multi->toPlainText() : m_line->text(); }

void TextBox::setText(const QString& text)
{
    // A positive MaxLength truncates text set by code, so MaxLength 3 turns "abcdef" into "abc"; 0
    // means no limit.
    const QString limited = m_maxLength > 0 ? text.left(m_maxLength) : text;
    // An unchanged value is not set again, so Change does not fire and the cursor stays where it
    // is.
    if (limited == Text())
        return;
    if (m_multi)
        m_multi->setPlainText(limited);
    else
        m_line->setText(limited);
}

void TextBox::setMultiLine(bool multiLine, bool verticalScrollBar)
{
    // The text is read before the editors are swapped, so the content survives the switch.
    const QString text = Text();
    if (multiLine && !m_multi) {
        m_multi = new QPlainTextEdit(this);
        // The new editor takes on the stored Locked state.
        m_multi->setReadOnly(m_locked);
        delete layout()->replaceWidget(m_line, m_multi);  // the old widget's layout item is ours
        delete m_line;
        m_line = nullptr;
        setFocusProxy(m_multi);
        // The text is restored before Change is connected, so switching modes does not fire
        // Change.
        m_multi->setPlainText(text);
        connect(m_multi, &QPlainTextEdit::textChanged, this, &TextBox::Change);
    } else if (!multiLine && m_multi) {
        m_line = new QLineEdit(this);
        m_line->setReadOnly(m_locked);
        delete layout()->replaceWidget(m_multi, m_line);  // the old widget's layout item is ours
        delete m_multi;
        m_multi = nullptr;
        setFocusProxy(m_line);
        m_line->setText(text);
        // Reapplies the password echo mode, which the multi-line editor cannot show.
        setPasswordChar(m_passwordChar);
        connect(m_line, &QLineEdit::textChanged, this, &TextBox::Change);
    }
    // The scroll bar policy is applied on every call, even when the mode does not change.
    if (m_multi)
        m_multi->setVerticalScrollBarPolicy(verticalScrollBar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TextBox::setPasswordChar(const QString& ch)
{
    // Only the first character is kept. Qt is told only whether the value is empty; the character
    // itself sets no mask glyph.
    m_passwordChar = ch.left(1);
    if (m_line)
        m_line->setEchoMode(m_passwordChar.isEmpty() ? QLineEdit::Normal : QLineEdit::Password);
}

// The flag is stored so that an editor rebuilt by setMultiLine stays read-only.
void TextBox::setLocked(bool locked)
{
    m_locked = locked;
    if (m_line)
        m_line->setReadOnly(locked);
    if (m_multi)
        m_multi->setReadOnly(locked);
}

void TextBox::setMaxLength(int length)
{
    if (length < 0)
        vb::raiseError(InvalidPropertyValue);
    m_maxLength = length;
    // 0 maps to QLineEdit's own 32767. A multi-line box has no native limit and relies on
    // setText's truncation.
    if (m_line)
        m_line->setMaxLength(length > 0 ? length : 32767);
}

// When a single-line box has no selection, SelStart is the cursor position.
int TextBox::SelStart() const
{
    if (m_multi)
        return m_multi->textCursor().selectionStart();
    return m_line->hasSelectedText() ? m_line->selectionStart() : m_line->cursorPosition();
}

void TextBox::setSelStart(int pos)
{
    // The position is clamped to between 0 and the text length. Moving the cursor this way drops
    // any selection.
    pos = std::clamp(pos, 0, static_cast<int>(Text().size()));
    if (m_multi) {
        QTextCursor c = m_multi->textCursor();
        c.setPosition(pos);
        m_multi->setTextCursor(c);
    } else {
        m_line->setCursorPosition(pos);
    }
}

int TextBox::SelLength() const
{
    if (m_multi)
        return m_multi->textCursor().selectionEnd() - m_multi->textCursor().selectionStart();
    return static_cast<int>(m_line->selectedText().size());
}

void TextBox::setSelLength(int length)
{
    // Selects from the current SelStart, with the length clamped to what remains. For example,
    // "hello" with SelStart 3 and SelLength 10 selects 2 characters.
    const int start = SelStart();
    length = std::clamp(length, 0, static_cast<int>(Text().size()) - start);
    if (m_multi) {
        QTextCursor c = m_multi->textCursor();
        c.setPosition(start);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
        m_multi->setTextCursor(c);
    } else {
        m_line->setSelection(start, length);
    }
}

// ---- CheckBox, OptionButton -----------------------------------------------------
CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent)
{
    // Click fires on any state change, including one made by setValue.
    connect(this, &QCheckBox::stateChanged, this, [this] { emit Click(); });
}

int CheckBox::Value() const
{
    switch (checkState()) {
    case Qt::Checked: return vbChecked;
    case Qt::PartiallyChecked: return vbGrayed;
    default: return vbUnchecked;
    }
}

void CheckBox::setValue(int value)
{
    // Values outside vbUnchecked to vbGrayed raise 380.
    if (value < vbUnchecked || value > vbGrayed)
        vb::raiseError(InvalidPropertyValue);
    // Tristate mode is switched on only when vbGrayed is asked for, and nothing here switches it
    // off again.
    if (value == vbGrayed)
        setTristate(true);
    setCheckState(value == vbChecked ? Qt::Checked : value == vbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

// Goes through toInteger, so a value out of range, True included, raises 380 in the int overload.
void CheckBox::setValue(const vb::Variant& value)
{
    // True (-1) is no check-box value either.
    setValue(static_cast<int>(value.toInteger()));
}

OptionButton::OptionButton(QWidget* parent) : QRadioButton(parent)
{
    // Toggling one button in a group turns another off, and only the button turned on raises
    // Click.
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            emit Click();
    });
}

// ---- ComboBox ---------------------------------------------------------------------
ComboBox::ComboBox(QWidget* parent) : QComboBox(parent)
{
    // NoInsert keeps Enter from adding the typed text to the list.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Click fires on every change of the current index, including changes made by setText or
    // setListIndex.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit Click(); });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        // Change is raised only for the editable styles.
        if (m_style != vbComboDropdownList)
            emit Change();
    });
}

void ComboBox::setStyle(int style)
{
    // Only vbComboDropdown through vbComboDropdownList are accepted; any other value raises 380.
    if (style < vbComboDropdown || style > vbComboDropdownList)
        vb::raiseError(InvalidPropertyValue);
    m_style = style;
    setEditable(style != vbComboDropdownList);
    // The insert policy is set again because the combo can become editable again after being a
    // drop-down list.
    if (isEditable())
        setInsertPolicy(QComboBox::NoInsert);
}

void ComboBox::AddItem(const QString& text, int index)
{
    // An index of -1 appends the entry, and count() is allowed as the last valid position. Any
    // other index raises InvalidCall.
    if (index < -1 || index > count())
        vb::raiseError(vb::err::InvalidCall);
    // A sorted list inserts after the last entry that compares less than or equal, ignoring case,
    // so equal texts keep the order they were added. For example, adding "banana" to "apple",
    // "Cherry" lands at index 1.
    if (index == -1 && m_sorted) {
        index = 0;
        while (index < count() && itemText(index).compare(text, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    // Inserting into a combo with no current entry makes the first entry current and replaces the
    // edit text. The code therefore saves both and restores them below.
    const QString keep = isEditable() ? currentText() : QString();
    const bool hadNone = currentIndex() < 0;
    {
        // Adding an entry never selects it (the list starts with none selected).
        QSignalBlocker block(this);
        if (index == -1)
            addItem(text);
        else
            insertItem(index, text);
        if (hadNone) {
            setCurrentIndex(-1);
            if (isEditable())
                setEditText(keep);
        }
    }
    // Records where the entry went; a sorted insert fills in that position here.
    m_newIndex = index == -1 ? count() - 1 : index;
}

// Removing entries never runs Click.
void ComboBox::RemoveItem(int index)
{
    if (index < 0 || index >= count())
        vb::raiseError(vb::err::InvalidCall);
    // Removing the current entry can move the selection without raising Click.
    QSignalBlocker block(this);
    removeItem(index);
}

void ComboBox::Clear()
{
    // The edit text of an editable combo is cleared as well, and the index of the last added entry
    // is reset.
    QSignalBlocker block(this);
    clear();
    if (isEditable())
        setEditText(QString());
    m_newIndex = -1;
}

// An index out of range reads as an empty string and raises no error.
QString ComboBox::List(int index) const { return index >= 0 && index < count() ? itemText(index) : QString(); }

void ComboBox::setList(int index, const QString& text)
{
    if (index < 0 || index >= count())
        vb::raiseError(InvalidPropertyArrayIndex);
    setItemText(index, text);
}

void ComboBox::setListIndex(int index)
{
    // -1 clears the selection and raises Click through currentIndexChanged.
    if (index < -1 || index >= count())
        vb::raiseError(InvalidPropertyValue);
    setCurrentIndex(index);
}

int32_t ComboBox::ItemData(int index) const
{
    if (index < 0 || index >= count())
        vb::raiseError(InvalidPropertyArrayIndex);
    // An entry that was never given data reads as 0.
    return itemData(index).toInt();
}

void ComboBox::setItemData(int index, int32_t data)
{
    if (index < 0 || index >= count())
        vb::raiseError(InvalidPropertyArrayIndex);
    QComboBox::setItemData(index, data);
}

QString ComboBox::Text() const
{
    // A drop-down list's Text is the selected entry, or an empty string when nothing is selected.
    if (m_style == vbComboDropdownList)
        return currentIndex() >= 0 ? itemText(currentIndex()) : QString();
    return currentText();
}

void ComboBox::setText(const QString& text)
{
    // The first entry that matches ignoring case is selected. No match raises 383, because a
    // drop-down list cannot show free text.
    if (m_style == vbComboDropdownList) {
        for (int i = 0; i < count(); ++i) {
            if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
                setCurrentIndex(i);
                return;
            }
        }
        vb::raiseError(TextPropertyReadOnly, QStringLiteral("'Text' property is read-only"));
    }
    // An editable combo shows any text; a listed one selects its entry.
    const int at = findText(text, Qt::MatchFixedString);
    if (at >= 0 && itemText(at) == text)
        setCurrentIndex(at);
    else {
        // Signals are blocked while the selection is cleared, so no Click fires; setEditText below
        // still fires Change.
        QSignalBlocker block(this);
        setCurrentIndex(-1);
    }
    setEditText(text);
}

// ---- ListBox ----------------------------------------------------------------------
ListBox::ListBox(QWidget* parent) : QListWidget(parent)
{
    // Click fires on any change of the current row, including changes made by code, except those
    // inside the blocked edits below.
    connect(this, &QListWidget::currentRowChanged, this, [this] { emit Click(); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { emit DblClick(); });
}

void ListBox::AddItem(const QString& text, int index)
{
    if (index < -1 || index > count())
        vb::raiseError(vb::err::InvalidCall);
    // Sorted insertion follows the same rule as ComboBox::AddItem.
    if (index == -1 && m_sorted) {
        index = 0;
        while (index < count() && item(index)->text().compare(text, Qt::CaseInsensitive) <= 0)
            ++index;
    }
    QSignalBlocker block(this);
    if (index == -1)
        addItem(text);
    else
        insertItem(index, text);
    m_newIndex = index == -1 ? count() - 1 : index;
}

void ListBox::RemoveItem(int index)
{
    if (index < 0 || index >= count())
        vb::raiseError(vb::err::InvalidCall);
    QSignalBlocker block(this);
    // takeItem hands over the item, so it has to be deleted here.
    delete takeItem(index);
}

void ListBox::Clear()
{
    QSignalBlocker block(this);
    clear();
    m_newIndex = -1;
}

QString ListBox::List(int index) const { return index >= 0 && index < count() ? item(index)->text() : QString(); }

void ListBox::setList(int index, const QString& text)
{
    if (index < 0 || index >= count())
        vb::raiseError(InvalidPropertyArrayIndex);
    item(index)->setText(text);
}

void ListBox::setListIndex(int index)
{
    if (index < -1 || index >= count())
        vb::raiseError(InvalidPropertyValue);
    setCurrentRow(index);
}

int32_t ListBox::ItemData(int index) const
{
    if (index < 0 || index >= count())
        vb::raiseError(InvalidPropertyArrayIndex);
    // Item data is kept under Qt::UserRole, and an item without data reads as 0.
    return item(index)->data(Qt::UserRole).toInt();
}

void ListBox::setItemData(int index, int32_t data)
{
    if (index < 0 || index >= count())
        vb::raiseError(InvalidPropertyArrayIndex);
    item(index)->setData(Qt::UserRole, data);
}

bool ListBox::Selected(int index) const
{
    if (index < 0 || index >= count())
        vb::raiseError(InvalidPropertyArrayIndex);
    return item(index)->isSelected();
}

void ListBox::setSelected(int index, bool selected)
{
    if (index < 0 || index >= count())
        vb::raiseError(InvalidPropertyArrayIndex);
    item(index)->setSelected(selected);
}

// Text is the current row's text, or an empty string when there is no current row.
QString ListBox::Text() const { return currentRow() >= 0 ? item(currentRow())->text() : QString(); }

// ---- Frame, Shape, Line -----------------------------------------------------------
Frame::Frame(QWidget* parent) : QGroupBox(parent) {}

Shape::Shape(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    // The shape ignores the mouse, so clicks reach the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

Line::Line(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Sunken);
}

void Line::setPoints(int x1, int y1, int x2, int y2)
{
    // The longer extent decides the orientation, and equal extents count as horizontal.
    // Coordinates are in twips, and each side is at least 2 pixels. For example, (0,0) to (1500,0)
    // gives a horizontal line of width toPixels(1500) and height 2.
    const bool vertical = std::abs(x2 - x1) < std::abs(y2 - y1);
    setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    const int left = toPixels(std::min(x1, x2)), top = toPixels(std::min(y1, y2));
    const int width = std::max(2, toPixels(std::abs(x2 - x1))), height = std::max(2, toPixels(std::abs(y2 - y1)));
    setGeometry(left, top, width, height);
}

// ---- TabStrip ---------------------------------------------------------------------
TabStrip::TabStrip(QWidget* parent) : QTabBar(parent)
{
    // m_silent hides the currentChanged signals that adding or removing tabs sends, so only
    // selection changes raise Click.
    connect(this, &QTabBar::currentChanged, this, [this] {
        if (!m_silent)
            emit Click();
    });
}

void TabStrip::TabsClear()
{
    m_silent = true;
    // Tabs are removed from the last one backwards.
    while (count() > 0)
        removeTab(count() - 1);
    m_keys.clear();
    m_silent = false;
}

int TabStrip::TabsAdd(const QString& key, const QString& caption)
{
    // A non-empty key that is already present, ignoring case, raises 35602; empty keys may repeat.
    // m_keys runs parallel to the tab positions.
    if (!key.isEmpty() && m_keys.contains(key, Qt::CaseInsensitive))
        vb::raiseError(35602, QStringLiteral("Key is not unique in collection"));
    m_silent = true;
    addTab(caption);
    m_keys << key;
    m_silent = false;
    // The returned count is the new tab's 1-based index.
    return count();
}

// m_keys.value gives an empty string for a position it does not hold.
QString TabStrip::SelectedKey() const { return currentIndex() >= 0 ? m_keys.value(currentIndex()) : QString(); }
QString TabStrip::SelectedCaption() const { return currentIndex() >= 0 ? tabText(currentIndex()) : QString(); }

void TabStrip::setSelectedIndex(int index)
{
    // Tab indexes are 1-based here and are converted to Qt's 0-based ones.
    if (index < 1 || index > count())
        vb::raiseError(InvalidPropertyArrayIndex);
    setCurrentIndex(index - 1);
}

QString TabStrip::TabKey(int index) const
{
    if (index < 1 || index > count())
        vb::raiseError(InvalidPropertyArrayIndex);
    return m_keys.value(index - 1);
}

QString TabStrip::TabCaption(int index) const
{
    if (index < 1 || index > count())
        vb::raiseError(InvalidPropertyArrayIndex);
    return tabText(index - 1);
}

// ---- DTPicker ---------------------------------------------------------------------
DTPicker::DTPicker(QWidget* parent) : QDateTimeEdit(parent)
{
    // Going through setFormat keeps m_format and the display format in step from the start.
    setFormat(dtpShortDate);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, &DTPicker::Change);
}

void DTPicker::setFormat(int format)
{
    if (format < dtpLongDate || format > dtpCustom)
        vb::raiseError(InvalidPropertyValue);
    m_format = format;
    // dtpCustom falls into the default case and so shows the short date format.
    switch (format) {
    case dtpTime: setDisplayFormat(vb::locale().longTimeFormat); break;
    case dtpLongDate: setDisplayFormat(QStringLiteral("dddd, MMMM d, yyyy")); break;
    default: setDisplayFormat(vb::locale().shortDateFormat); break;
    }
}

vb::DateValue DTPicker::Value() const
{
    // A time is returned as a fraction of a day, so 06:00 gives 21600000 / 86400000 = 0.25.
    if (m_format == dtpTime)
        return vb::DateValue{time().msecsSinceStartOfDay() / 86400000.0};
    // dtpCustom returns the date and time together; the other date formats return the date alone.
    if (m_format == dtpCustom)
        return vb::DateValue{vb::toSerial(dateTime())};
    return vb::DateValue{vb::toSerial(date())};
}

void DTPicker::setValue(vb::DateValue value)
{
    const QDateTime dt = vb::fromSerial(value.serial);
    // A time alone keeps the shown date; a date keeps its time of day.
    if (m_format == dtpTime)
        setTime(dt.time());
    else if (m_format == dtpCustom)
        setDateTime(dt);
    else
        setDate(dt.date());
}

// The Variant is converted with toDate before the per-format handling.
void DTPicker::setValue(const vb::Variant& value) { setValue(value.toDate()); }

// ---- Run-time controls -------------------------------------------------------------
void registerControlFactory(const QString& progId, ControlFactory factory)
{
    // The key is case-folded so a ProgID matches in any letter case. QHash::insert replaces an
    // earlier factory with the same key.
    controlFactories().insert(progId.toCaseFolded(), std::move(factory));
}
void unregisterControlFactory(const QString& progId) { controlFactories().remove(progId.toCaseFolded()); }
bool isControlRegistered(const QString& progId) { return controlFactories().contains(progId.toCaseFolded()); }

namespace detail {
QWidget* makeRegisteredControl(const QString& progId, QWidget* parent)
{
    const auto it = controlFactories().constFind(progId.toCaseFolded());
    // An unregistered ProgID gives nullptr; otherwise the factory builds the control with the
    // given parent.
    return it == controlFactories().constEnd() ? nullptr : it.value()(parent);
}
}  // namespace detail

}  // namespace ui
