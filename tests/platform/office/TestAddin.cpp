// An add-in for the tests: a shared library whose Connect class records the
// host's connection calls and serves a ribbon for mail read windows and for
// post windows. It takes the runtime from the program that loads it.
#include "platform/office/Addin.h"

#include <QFile>
#include <QStringList>

namespace {
// The in-memory record of calls, which EventLog returns joined with '|'. It is emptied by ClearLog
// and each time the factory below makes a Connect, so a fresh add-in starts with an empty record.
QStringList g_log;
// The check box's state as GetPressed reports it. subAddToKB sets it, and the factory resets it to
// false.
bool g_pressed = false;

// The connection calls are also written to the file named by
// QUILLON_TEST_ADDIN_LOG (tests of a host in another process read it).
void logConnection(const QString& line)
{
    // The line goes into the in-memory record first, so EventLog sees it whether or not a file is
    // named.
    g_log << line;
    const QString file = qEnvironmentVariable("QUILLON_TEST_ADDIN_LOG");
    // When the variable is unset or empty, the line stays in memory only.
    if (file.isEmpty())
        return;
    QFile f(file);
    // Append mode lets several connections, in this process or in others, add to the same file.
    // Each line ends with a newline. If the file cannot be opened, the line is skipped without
    // error.
    if (f.open(QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

// The ribbon for mail read windows has one large button. Its onAction and loadImage names come
// back to invoke by name.
const char* kReadUi = R"(<customUI xmlns="http://schemas.microsoft.com/office/2006/01/customui" onLoad="OnLoad" loadImage="getImages">
  <ribbon><tabs><tab idMso="TabReadMessage">
    <group id="MyGroup" label="Quillon" insertAfterMso="GroupActions">
      <button id="cmdCreateTicket" size="large" label="Quillon" screentip="Creates a ticket" onAction="cmdCreateTicket" image="Qln"/>
    </group>
  </tab></tabs></ribbon>
</customUI>)";

// The ribbon for post windows has a button and a check box. Their labels and tips are asked for
// through GetLabel and GetScreenTip, and the box's state through GetPressed.
const char* kPostUi = R"(<customUI xmlns="http://schemas.microsoft.com/office/2006/01/customui" onLoad="OnLoad" loadImage="getImages">
  <ribbon><tabs><tab idMso="TabNewMailMessage">
    <group id="QlnTicketGroup" label="Quillon" insertAfterMso="GroupSend">
      <button id="cmdCloseTicket" size="large" imageMso="FilePrepareMenu" getLabel="GetLabel" getScreentip="GetScreenTip" onAction="SubExecuteAction"/>
      <checkBox id="ckAddtoKB" getLabel="GetLabel" getScreentip="GetScreenTip" getPressed="GetPressed" onAction="subAddToKB"/>
    </group>
  </tab></tabs></ribbon>
</customUI>)";

// Connection calls go to logConnection, so they also reach the file. GetCustomUI and the ribbon
// callbacks dispatched by invoke record only in memory.
class Connect : public vb::Object, public office::IDTExtensibility2, public office::IRibbonExtensibility {
public:
    QString typeName() const override { return QStringLiteral("Connect"); }
    void OnConnection(const vb::ObjectPtr& application, int32_t mode, const vb::ObjectPtr&, std::vector<vb::Variant>&) override
    {
        // A null application is logged as "-". With mode 0, for example, the line is "OnConnection
        // - 0".
        logConnection(QStringLiteral("OnConnection %1 %2").arg(application ? application->typeName() : QStringLiteral("-")).arg(mode));
    }
    void OnDisconnection(int32_t mode, std::vector<vb::Variant>&) override { logConnection(QStringLiteral("OnDisconnection %1").arg(mode)); }
    void OnAddInsUpdate(std::vector<vb::Variant>&) override {}
    void OnStartupComplete(std::vector<vb::Variant>&) override { logConnection(QStringLiteral("OnStartupComplete")); }
    void OnBeginShutdown(std::vector<vb::Variant>&) override {}
    QString GetCustomUI(const QString& ribbonId) override
    {
        // This call is recorded only in memory, never in the log file.
        g_log << QStringLiteral("GetCustomUI %1").arg(ribbonId);
        // The read ribbon is matched exactly. Post ribbons are matched by substring, so every id
        // containing the post prefix gets kPostUi. Any other id gets an empty string.
        if (ribbonId == QLatin1String("Microsoft.Outlook.Mail.Read"))
            return QString::fromUtf8(kReadUi);
        if (ribbonId.contains(QLatin1String("Microsoft.Outlook.Post.")))
            return QString::fromUtf8(kPostUi);
        return {};
    }
    vb::Variant invoke(const QString& member, vb::CallType type, const std::vector<vb::Variant>& args) override
    {
        // Reads the Id property of the control passed as argument i. args.at throws when the
        // argument is missing.
        auto idOf = [&](size_t i) { return args.at(i).toObject()->invoke(QStringLiteral("Id"), vb::CallType::Get, {}).toString(); };
        // Members are matched by exact, case-sensitive name. Names not handled here fall through
        // to Object::invoke.
        if (member == QLatin1String("EventLog"))
            return g_log.join(QLatin1Char('|'));
        if (member == QLatin1String("ClearLog")) {
            g_log.clear();
            return {};
        }
        if (member == QLatin1String("OnLoad")) {
            g_log << QStringLiteral("OnLoad %1").arg(args.at(0).toObject()->typeName());
            return {};
        }
        if (member == QLatin1String("getImages")) {
            // Every image name gets the same 32x32 red picture.
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::red);
            return vb::Variant(std::make_shared<office::Picture>(image));
        }
        // Both action callbacks log the member and the control's id, for example "SubExecuteAction
        // cmdCloseTicket".
        if (member == QLatin1String("cmdCreateTicket") || member == QLatin1String("SubExecuteAction")) {
            g_log << QStringLiteral("%1 %2").arg(member, idOf(0));
            return {};
        }
        if (member == QLatin1String("GetLabel"))
            return QStringLiteral("Label of %1").arg(idOf(0));
        if (member == QLatin1String("GetScreenTip"))
            return QStringLiteral("Tip of %1").arg(idOf(0));
        // Each query is logged, so a test can count how often the host asked for the state.
        if (member == QLatin1String("GetPressed")) {
            g_log << QStringLiteral("GetPressed %1").arg(idOf(0));
            return g_pressed;
        }
        if (member == QLatin1String("subAddToKB")) {
            // The second argument is the new pressed state. It is stored so that the next
            // GetPressed returns it, and logged as True or False.
            g_pressed = args.at(1).toBoolean();
            g_log << QStringLiteral("subAddToKB %1 %2").arg(idOf(0)).arg(g_pressed ? "True" : "False");
            return {};
        }
        return Object::invoke(member, type, args);
    }
};
}  // namespace

// The entry point is exported with C linkage and default visibility so the loader can find it by
// name. The ProgID is compared without regard to case, and any other id yields nullptr. A fresh
// Connect clears the shared log and the pressed state first.
extern "C" __attribute__((visibility("default"))) vb::Object* QuillonTestAddinCreate(const char16_t* progId)
{
    if (QString::fromUtf16(progId).compare(QLatin1String("QuillonTest.Connect"), Qt::CaseInsensitive) == 0) {
        g_log.clear();
        g_pressed = false;
        return new Connect;
    }
    return nullptr;
}
