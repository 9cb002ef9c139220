// Timer ticks delivered by the widget tests themselves: the gate holds back a timer's own ticks,
// so only the test's ticks step the world and no test waits on real time; a tick goes through
// the timer's own event, as the event loop would deliver it.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QTimer>
#include <QTimerEvent>

class TTickGate : public QObject {
public:
    // Holds back the ticks of timer from now on.
    explicit TTickGate(QTimer& timer) : Timer(timer) { Timer.installEventFilter(this); }

    // One tick of the timer, which only a running timer gives; false when it is stopped.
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

// The timer's timeout as if it had fired, running or not: for the tests that step a window
// whose timer is stopped, through the same connection a tick takes.
inline void Timeout(QTimer& timer)
{
    QMetaMethod::fromSignal(&QTimer::timeout).invoke(&timer, Qt::DirectConnection);
}
