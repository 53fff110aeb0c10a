#pragma once
// What the helpdesk benchmarks share: the world they run in (a temporary
// program folder with a new Access-kind database, a mail profile with the
// helpdesk folder, and the foundation's client objects on them) and their
// main function (offscreen widgets, then every benchmark the command line
// selects).
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <QTemporaryDir>
#include <functional>

namespace bench {

struct HelpdeskWorld {
    QTemporaryDir dir;
    QString profile;

    // makeProfile makes the profile at the path given; without it a plain
    // profile of client version 12 is made. The settings object is new and
    // unsaved.
    explicit HelpdeskWorld(const std::function<void(const QString& profile)>& makeProfile = {});
};

// The longest time the helpdesk's other work waited while `work` ran, in ms:
// the gaps a timer of its thread that asks to run every 5 ms sees.
qint64 heldDuring(const std::function<void()>& work);

// A field of this process's status in kB ("VmRSS:", "VmHWM:").
int64_t residentKb(const char* field);
// How far this process's resident size rose above where it stood while
// `work` ran (its peak), in kB.
int64_t peakGrowthKb(const std::function<void()>& work);

// The main function of a benchmark program with windows.
int runWithWidgets(int argc, char** argv);

}  // namespace bench
