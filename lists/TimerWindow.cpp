// frmTimer: a hidden window whose timer control ticks for a list grid.
#include "lists/TimerWindow.h"

namespace lists {

frmTimer::frmTimer() : ui::Form(QStringLiteral("frmTimer")) {}

void frmTimer::design()
{
    // Designed disabled, as a timer that only its grid switches on.
    timTimer->setEnabled(false);
    connect(timTimer.get(), &ui::Timer::fired, this, &frmTimer::Timer);
}

}  // namespace lists
