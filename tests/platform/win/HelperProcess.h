#pragma once
// Runs the helper executable as a second process of the same user and reads
// its answer lines.
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <signal.h>

class HelperProcess {
public:
    explicit HelperProcess(const QStringList& arguments)
    {
        m_process.setProgram(QStringLiteral(QUILLON_WIN_HELPER));
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_started = m_process.waitForStarted(testsupport::kProcessWaitMs);
    }
    ~HelperProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    bool started() const { return m_started; }

    // The next line the helper prints (empty when it ended first).
    QString line(int timeoutMs = testsupport::kProcessWaitMs)
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(timeoutMs))
                return m_process.canReadLine() ? readLine() : QString();
        }
        return readLine();
    }
    // Closes the helper's stdin: it ends on its own.
    bool finish()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(testsupport::kProcessWaitMs);
    }
    // Ends it at once, as a crash would (no clean-up of any kind).
    void crash()
    {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished(testsupport::kProcessWaitMs);
    }
    QProcess& process() { return m_process; }

    // Runs a helper to its end and returns its first line.
    static QString run(const QStringList& arguments)
    {
        HelperProcess helper(arguments);
        const QString answer = helper.line();
        helper.m_process.waitForFinished(testsupport::kProcessWaitMs);
        return answer;
    }

private:
    QString readLine() { return QString::fromUtf8(m_process.readLine()).trimmed(); }
    QProcess m_process;
    bool m_started = false;
};
