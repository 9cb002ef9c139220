// Timer ticks delivered by the test itself, through the timer's own event: the step timer's
// real ticks are held back while a gate is installed, so only the test's ticks step a world.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QTimerEvent>

class TTickGate : public QObject {
public:
    explicit TTickGate(QTimer& timer) : Timer(timer) { Timer.installEventFilter(this); }
    ~TTickGate() override { Timer.removeEventFilter(this); }

    // One tick, as the running timer would give it; false when the timer is not running.
    bool Tick()
    {
        if (!Timer.isActive())
            return false;
        QTimerEvent event(Timer.timerId());
        Open = true;
        QCoreApplication::sendEvent(&Timer, &event);
        Open = false;
        return true;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        return event->type() == QEvent::Timer && !Open;
    }

private:
    QTimer& Timer;
    bool Open = false;
};
