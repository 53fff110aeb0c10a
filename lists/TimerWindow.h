#pragma once
// frmTimer: the hidden window that carries a list grid's selection poll. It
// is never shown; its one timer control's ticks come out as the event Timer.
// Each grid makes its own and unloads it when the poll stops or the grid
// goes.
#include "platform/ui/Form.h"
#include "platform/ui/Timer.h"

namespace lists {

class frmTimer : public ui::Form {
    Q_OBJECT
public:
    frmTimer();

    ui::Ctl<ui::Timer> timTimer{this, "timTimer"};

    bool TimerEnabled() { return timTimer->Enabled(); }
    void setTimerEnabled(bool enabled) { timTimer->setEnabled(enabled); }
    int TimerInterval() { return timTimer->Interval(); }
    void setTimerInterval(int milliseconds) { timTimer->setInterval(milliseconds); }

signals:
    void Timer();

protected:
    void design() override;
};

}  // namespace lists
