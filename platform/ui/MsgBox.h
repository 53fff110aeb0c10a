#pragma once
// The message-box service: every message box of the system goes through
// MsgBox(). Tests install an answerer that replies from a script and records
// each box shown.
#include <QString>
#include <deque>
#include <functional>
#include <vector>

namespace ui {

// Button sets and icons, combined with "|" as the original's style argument.
enum MsgBoxStyle : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
    vbDefaultButton2 = 256,
    vbDefaultButton3 = 512,
    vbSystemModal = 4096,
};

// Answer codes.
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

struct MsgBoxRecord {
    QString text;
    int style = 0;
    QString title;
    int buttons() const { return style & 0x0F; }
    int icon() const { return style & 0x70; }
};

// Shows a modal box (modal to the program; vbSystemModal keeps it on top) and
// returns the answer code. CR LF in the text breaks lines. An empty title
// shows the application title (vb::App().title).
int MsgBox(const QString& text, int style = vbOKOnly, const QString& title = {});

// Tests: the answerer decides every box instead of a person.
using MsgBoxAnswerer = std::function<int(const MsgBoxRecord&)>;
void setMsgBoxAnswerer(MsgBoxAnswerer answerer);  // empty = real boxes
const MsgBoxAnswerer& msgBoxAnswerer();

// A scripted answerer: answers in order from a queue, records every box.
// When the queue is empty it gives the box's first button (OK, Yes, Abort)
// and marks the box as unanswered, so a test can see an unexpected box.
class ScriptedAnswers {
public:
    ScriptedAnswers();   // installs itself
    ~ScriptedAnswers();  // restores the answerer before it
    ScriptedAnswers(const ScriptedAnswers&) = delete;
    ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

    ScriptedAnswers& then(int answer) { m_queue.push_back(answer); return *this; }
    const std::vector<MsgBoxRecord>& shown() const { return m_shown; }
    // The last box shown (an empty record when none was).
    MsgBoxRecord last() const { return m_shown.empty() ? MsgBoxRecord{} : m_shown.back(); }
    // Answers still queued (a test can check that every scripted box came).
    int pending() const { return static_cast<int>(m_queue.size()); }
    int unanswered() const { return m_unanswered; }
    void clear() { m_shown.clear(); m_queue.clear(); m_unanswered = 0; }

private:
    std::deque<int> m_queue;
    std::vector<MsgBoxRecord> m_shown;
    int m_unanswered = 0;
    MsgBoxAnswerer m_before;
};

}  // namespace ui
