// The install: run by the CTest entry quillon_scenario_installed on the tree
// that "cmake --install" made into a temporary prefix (named by
// QUILLON_SCENARIO_PREFIX), where the mail-in scenario runs too. Every
// desktop entry passes desktop-file-validate and starts a program of the
// install.
#include "Scenario.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

TEST(Install, EveryDesktopEntryIsValidAndStartsAnInstalledProgram)
{
    const QString prefix = qEnvironmentVariable("QUILLON_SCENARIO_PREFIX");
    if (prefix.isEmpty())
        GTEST_SKIP() << "runs on an installed tree (CTest entry quillon_scenario_installed)";
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is missing (Debian package desktop-file-utils)";
    const QDir applications(prefix + QStringLiteral("/share/applications"));
    const QStringList entries = applications.entryList({QStringLiteral("*.desktop")}, QDir::Files);
    if (entries.isEmpty())
        GTEST_SKIP() << "the install has no desktop entries";
    for (const QString& name : entries) {
        SCOPED_TRACE(name.toStdString());
        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(validate, {applications.filePath(name)});
        ASSERT_TRUE(check.waitForFinished(scenario::kWaitMs));
        EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
        // Its command is a program of the install.
        QSettings entry(applications.filePath(name), QSettings::IniFormat);
        const QString exec = entry.value(QStringLiteral("Desktop Entry/Exec")).toString().section(QLatin1Char(' '), 0, 0);
        const QString program = QFileInfo(exec).isAbsolute() ? exec : prefix + QStringLiteral("/bin/") + exec;
        EXPECT_TRUE(QFileInfo(program).isExecutable()) << exec.toStdString();
    }
}
