// A person at a running mail host, for the tests of the host program: an
// add-in that waits for the first inspector window on screen with an
// editable Subject, puts the cursor there and types the text of
// QUILLON_TEST_TYPE_TEXT key by key without leaving the field, and answers
// Yes to every message box the host shows afterwards. What it did goes to
// the file QUILLON_TEST_TYPE_LOG: "typed" (and whether the field kept the
// cursor), then "box: " and the text of each box. It takes the runtime from
// the host.
#include "platform/office/Addin.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

void note(const QByteArray& line)
{
    QFile log(qEnvironmentVariable("QUILLON_TEST_TYPE_LOG"));
    if (log.open(QIODevice::Append))
        log.write(line + '\n');
}

class Connect : public vb::Object, public office::IDTExtensibility2 {
public:
    QString typeName() const override { return QStringLiteral("Connect"); }
    void OnConnection(const vb::ObjectPtr&, int32_t, const vb::ObjectPtr&, std::vector<vb::Variant>&) override {}
    void OnDisconnection(int32_t, std::vector<vb::Variant>&) override { m_watch.stop(); }
    void OnAddInsUpdate(std::vector<vb::Variant>&) override {}
    void OnStartupComplete(std::vector<vb::Variant>&) override
    {
        // The host's windows come from its event loop: look again until one is there.
        QObject::connect(&m_watch, &QTimer::timeout, [this] { typeOnce(); });
        m_watch.start(50);
    }
    void OnBeginShutdown(std::vector<vb::Variant>&) override {}

private:
    void typeOnce()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* subject = window->isVisible() ? window->findChild<QLineEdit*>(QStringLiteral("Subject")) : nullptr;
            if (!subject || subject->isReadOnly() || !subject->isEnabled())
                continue;
            m_watch.stop();
            window->activateWindow();
            subject->setFocus(Qt::MouseFocusReason);
            subject->selectAll();
            for (const QChar c : qEnvironmentVariable("QUILLON_TEST_TYPE_TEXT")) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(subject, &press);
                QCoreApplication::sendEvent(subject, &release);
            }
            ui::setMsgBoxAnswerer([](const ui::MsgBoxRecord& box) {
                note("box: " + box.text.toUtf8());
                return int(ui::vbYes);
            });
            note(subject->hasFocus() ? "typed, cursor kept" : "typed");
            return;
        }
    }

    QTimer m_watch;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) vb::Object* QuillonKeyboardAddinCreate(const char16_t* progId)
{
    if (QString::fromUtf16(progId).compare(QLatin1String("QuillonKeyboard.Connect"), Qt::CaseInsensitive) == 0)
        return new Connect;
    return nullptr;
}
