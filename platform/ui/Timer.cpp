/*
 * Runs the toolkit Timer control on a coarse QTimer that it owns. setInterval and setEnabled both
 * go through restart(), which starts or stops that QTimer to match isRunning(). Each timeout calls
 * tick(), which counts and emits fired().
 */
#include "platform/ui/Timer.h"

#include "platform/vb/Error.h"

#include <QTimer>

namespace ui {

Timer::Timer(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
}

Timer::~Timer() = default;

bool Timer::isRunning() const { return m_enabled && m_interval > 0; }

void Timer::restart()
{
    if (isRunning())
        m_timer->start(m_interval);
    else
        m_timer->stop();
}

void Timer::setInterval(int milliseconds)
{
    if (milliseconds < 0)
        vb::raiseError(380);
    m_interval = milliseconds;
    restart();
}

void Timer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;  // an enabled timer keeps its running count
    m_enabled = enabled;
    restart();
}

bool Timer::tick()
{
    // tick() can also be called directly, so it checks isRunning() again and counts nothing unless
    // enabled with an interval above 0.
    if (!isRunning())
        return false;
    ++m_ticks;
    emit fired();
    return true;
}

}  // namespace ui
