/*
 * Routes every message box through one function. An installed answerer decides first, then a
 * scripted reply when built with the UI script, then the style's first button when no widget
 * application exists; only after all of these is a real QMessageBox built and run. The answerer is
 * one function-local static, shared by setMsgBoxAnswerer, msgBoxAnswerer and ScriptedAnswers.
 * ScriptedAnswers saves the previous answerer when made and puts it back when destroyed, so
 * scripted answerers nest in the order they are created.
 */
#include "platform/ui/MsgBox.h"

#include "platform/vb/Runtime.h"
#ifdef QUILLON_UI_SCRIPT
#include "platform/ui/UiScript.h"
#endif

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {
MsgBoxAnswerer& answerer()
{
    static MsgBoxAnswerer a;
    return a;
}

// Reads the low four bits as the button set. For example, 0x24 (vbQuestion | vbYesNo) gives 4, so
// vbYes. Unknown sets answer vbOK.
int firstButton(int style)
{
    switch (style & 0x0F) {
    case vbOKOnly:
    case vbOKCancel: return vbOK;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNoCancel:
    case vbYesNo: return vbYes;
    case vbRetryCancel: return vbRetry;
    default: return vbOK;
    }
}
struct Choice {
    QMessageBox::StandardButton button;
    int code;
};

int answerOf(int pressed, const std::vector<Choice>& choices)
{
    for (const auto& c : choices)
        if (pressed == c.button)
            return c.code;
    // Closed without a button: the Cancel (or only) answer.
    for (const auto& c : choices)
        if (c.code == vbCancel)
            return vbCancel;
    // A set with no Cancel and more than one button, such as Yes/No or Abort/Retry/Ignore, ends
    // here with vbNo.
    return choices.size() == 1 ? choices[0].code : vbNo;
}
}  // namespace

void setMsgBoxAnswerer(MsgBoxAnswerer a) { answerer() = std::move(a); }

int MsgBox(const QString& text, int style, const QString& title)
{
    // The title is resolved before any answerer sees the record, so tests see the application
    // title when the caller gives an empty one.
    MsgBoxRecord record{text, style, title.isEmpty() ? vb::App().title : title};
    if (answerer())
        return answerer()(record);
#ifdef QUILLON_UI_SCRIPT
    if (const std::optional<int> scripted = script::answerBox(record))
        return *scripted;
#endif
    // Without a QApplication no widget can be shown, so the first button answers without any
    // display.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return firstButton(style);

    QMessageBox box;
    box.setWindowTitle(record.title);
    box.setTextFormat(Qt::PlainText);
    QString shown = text;
    // CR LF must be replaced before lone CR, or each CR LF would become two line breaks.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(shown);
    box.setWindowModality(Qt::ApplicationModal);
    if (style & vbSystemModal)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    switch (record.icon()) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    std::vector<Choice> choices;
    switch (record.buttons()) {
    case vbOKCancel: choices = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbAbortRetryIgnore:
        choices = {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}};
        break;
    case vbYesNoCancel:
        choices = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
        break;
    case vbYesNo: choices = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
    case vbRetryCancel: choices = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
    default: choices = {{QMessageBox::Ok, vbOK}}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (const auto& c : choices)
        buttons |= c.button;
    box.setStandardButtons(buttons);
    // vbDefaultButton3 (512) is tested with the full mask before the 256 bit, and each index is
    // kept only if the set has that many buttons. So vbDefaultButton3 on Yes/No stays on button 0.
    size_t def = 0;
    if ((style & vbDefaultButton3) == vbDefaultButton3 && choices.size() > 2)
        def = 2;
    else if ((style & vbDefaultButton2) && choices.size() > 1)
        def = 1;
    box.setDefaultButton(choices[def].button);
    // exec returns the pressed StandardButton value, which answerOf matches against the choices.
    const int answer = answerOf(box.exec(), choices);
#ifdef QUILLON_UI_SCRIPT
    script::recordAnswer(record, answer);
#endif
    return answer;
}

const MsgBoxAnswerer& msgBoxAnswerer() { return answerer(); }

// The previous answerer is saved before installing, so the destructor can restore it. The lambda
// captures this, so this object backs every box shown while it is installed.
ScriptedAnswers::ScriptedAnswers() : m_before(answerer())
{
    setMsgBoxAnswerer([this](const MsgBoxRecord& r) {
        m_shown.push_back(r);
        if (m_queue.empty()) {
            ++m_unanswered;
            // An empty queue answers like a box with no script, and the unanswered counter lets a
            // test detect the extra box.
            return firstButton(r.style);
        }
        const int a = m_queue.front();
        m_queue.pop_front();
        return a;
    });
}

ScriptedAnswers::~ScriptedAnswers() { setMsgBoxAnswerer(m_before); }

}  // namespace ui
