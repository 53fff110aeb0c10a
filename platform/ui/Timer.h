#pragma once
// The toolkit's Timer control: runs its Timer event every Interval
// milliseconds while Enabled, on the user-interface thread (also while a
// modal form or message box is open, or while the program yields).
//
// - Interval 0 never ticks, whatever Enabled says.
// - Enabling a timer that is already enabled changes nothing (its count
//   keeps running); disabling and enabling again restarts the count.
// - Setting Interval while enabled restarts the count with the new value.
// - A Timer handler that disables its own timer makes a one-shot.
// Tests call tick() instead of waiting: it runs the Timer event exactly as a
// real tick does (nothing happens when the timer would not tick).
#include <QObject>

class QTimer;

namespace ui {

class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);
    ~Timer() override;

    int Interval() const { return m_interval; }
    void setInterval(int milliseconds);  // negative raises 380
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // True while the timer would tick (enabled with an interval above 0).
    bool isRunning() const;
    // Runs one tick now, as the elapsed interval would; false (and nothing
    // runs) when the timer is disabled or its interval is 0.
    bool tick();
    // Number of ticks run so far (real or by tick()).
    int tickCount() const { return m_ticks; }

    QString Name() const { return objectName(); }

signals:
    // The Timer event.
    void fired();

private:
    void restart();
    QTimer* m_timer;
    int m_interval = 0;
    bool m_enabled = true;
    int m_ticks = 0;
};

}  // namespace ui
