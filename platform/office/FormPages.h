#pragma once
// The pages of the published form an inspector shows (ModifiedFormPages) and
// their Forms 2.0 controls. The controls' state (list entries, captions,
// geometry, visibility, font, colour, the multipage's pages) belongs to the
// window and lives in the shared store, so every process sees the same page.
// A control bound to a user property reads and writes that property of the
// window's item: typing into it changes the property (raising
// CustomPropertyChange in every process that listens), and setting the
// property shows in the control.
#include "platform/office/CommandBars.h"
#include "platform/outlook/Events.h"
#include "platform/outlook/Outlook.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace office {

class FormPages;
class FormPage;
class FormControls;
class FormControl;
class FormFont;
class MultiPagePages;
class MultiPagePage;
using FormPagesPtr = std::shared_ptr<FormPages>;
using FormPagePtr = std::shared_ptr<FormPage>;
using FormControlsPtr = std::shared_ptr<FormControls>;
using FormControlPtr = std::shared_ptr<FormControl>;
using FormFontPtr = std::shared_ptr<FormFont>;
using MultiPagePagesPtr = std::shared_ptr<MultiPagePages>;
using MultiPagePagePtr = std::shared_ptr<MultiPagePage>;

// Inspector.ModifiedFormPages: the pages of the item's published form
// (none when its class has no published form).
FormPagesPtr ModifiedFormPages(const outlook::InspectorPtr& inspector);

// The View Control's ProgID (Controls.Add).
inline constexpr const char* kViewControlProgId = "OVCtl.OVCtl.1";

class FormPages : public vb::Object {
public:
    FormPages(OfficeSessionPtr session, int64_t windowId);
    QString typeName() const override { return QStringLiteral("Pages"); }

    int32_t Count() const;
    // A page by 1-based index or name (without case); a missing page raises
    // 0x80004005 ("The form page ... does not exist").
    FormPagePtr Item(const vb::Variant& indexOrName) const;
    std::vector<FormPagePtr> all() const;
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    OfficeSessionPtr m_s;
    int64_t m_window;
};

class FormPage : public vb::Object {
public:
    FormPage(OfficeSessionPtr session, int64_t windowId, QString page);
    QString typeName() const override { return QStringLiteral("Page"); }
    QString Name() const { return m_page; }
    FormControlsPtr Controls();
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    OfficeSessionPtr m_s;
    int64_t m_window;
    QString m_page;
};

class FormControls : public vb::Object {
public:
    FormControls(OfficeSessionPtr session, int64_t windowId, QString page);
    QString typeName() const override { return QStringLiteral("Controls"); }

    int32_t Count() const;
    // A control by name (without case) or 1-based index; a missing control
    // raises 0x80070057.
    FormControlPtr Item(const vb::Variant& nameOrIndex) const;
    // Adds a control at run time: "OVCtl.OVCtl.1" (the View Control, showing
    // a folder's items on the page) or a Forms kind ("Forms.Label.1" ...). A
    // name in use raises 0x80070057; another ProgID raises 0x80040154.
    FormControlPtr Add(const QString& progId, const vb::Variant& name = {}, const vb::Variant& visible = {});
    std::vector<FormControlPtr> all() const;
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    OfficeSessionPtr m_s;
    int64_t m_window;
    QString m_page;
};

// One control of a page. Members that a kind does not have raise 438.
class FormControl : public vb::Object {
public:
    FormControl(OfficeSessionPtr session, int64_t windowId, QString page, QString name);
    QString typeName() const override;  // "ComboBox", "TextBox", ..., "ViewCtl"

    QString Name() const { return m_name; }
    QString Kind() const;
    QString BoundProperty() const;

    // The value: a bound control shows its user property; a combo box or
    // text box its text; a check box True/False; a multipage the index of
    // its selected page; a date picker the date. Setting a bound control
    // sets the property.
    vb::Variant Value() const;
    void SetValue(const vb::Variant& value);
    QString Text() const;
    // For a combo box whose style is a list (not editable), a text that is
    // not an entry raises 380 (invalid property value).
    void SetText(const QString& text);

    // Lists (ComboBox).
    void Clear();
    void AddItem(const QString& text, const vb::Variant& index = {});
    void RemoveItem(int32_t index);
    int32_t ListCount() const;
    QString List(int32_t index) const;  // 0-based; out of range raises 381
    void SetList(int32_t index, const QString& text);
    int32_t ListIndex() const;  // -1 when the text is no entry
    void SetListIndex(int32_t index);

    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    QString Caption() const;
    void SetCaption(const QString& caption);
    double Top() const;
    void SetTop(double v);
    double Left() const;
    void SetLeft(double v);
    double Width() const;
    void SetWidth(double v);
    double Height() const;
    void SetHeight(double v);
    FormFontPtr Font();
    int32_t ForeColor() const;
    void SetForeColor(int32_t color);
    void SetFocus();
    bool hasFocus() const;
    // Text boxes: read-only, several lines; images and buttons: the picture name.
    bool Locked() const;
    void SetLocked(bool locked);
    bool MultiLine() const;
    QString Picture() const;
    QStringList listItems() const;  // a combo box's entries

    // MultiPage.
    MultiPagePagesPtr Pages();
    // View Control: the folder path it shows ("\\Store\Folder").
    QString Folder() const;
    void SetFolder(const QString& path);

    // Click, and a multipage's Click(Index).
    outlook::Connection onClick(std::function<void()> handler);
    outlook::Connection onClickIndex(std::function<void(int32_t index)> handler);

    int64_t windowId() const { return m_window; }
    QString pageName() const { return m_page; }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    friend class FormFont;
    friend class MultiPagePages;
    friend class MultiPagePage;
    OfficeSessionPtr m_s;
    int64_t m_window;
    QString m_page;
    QString m_name;
};

class FormFont : public vb::Object {
public:
    FormFont(FormControlPtr control) : m_control(std::move(control)) {}
    QString typeName() const override { return QStringLiteral("Font"); }
    double Size() const;
    void SetSize(double size);
    bool Bold() const;
    void SetBold(bool bold);
    bool Italic() const;
    void SetItalic(bool italic);
    QString Name() const;
    void SetName(const QString& name);
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    FormControlPtr m_control;
};

class MultiPagePages : public vb::Object {
public:
    MultiPagePages(FormControlPtr control) : m_control(std::move(control)) {}
    QString typeName() const override { return QStringLiteral("Pages"); }
    int32_t Count() const;
    MultiPagePagePtr Item(int32_t index) const;  // 0-based, as Pages(Index); out of range raises 0x80070057
    std::vector<MultiPagePagePtr> all() const;
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    FormControlPtr m_control;
};

class MultiPagePage : public vb::Object {
public:
    MultiPagePage(FormControlPtr control, int32_t index) : m_control(std::move(control)), m_index(index) {}
    QString typeName() const override { return QStringLiteral("Page"); }
    int32_t Index() const { return m_index; }
    QString Caption() const;
    void SetCaption(const QString& caption);
    bool Visible() const;
    void SetVisible(bool visible);
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override;

private:
    FormControlPtr m_control;
    int32_t m_index;
};

}  // namespace office
