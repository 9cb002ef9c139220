// User input on the window's sliders for the widget tests: where the style puts a part of a
// slider, and a wheel turn over one.
#pragma once

#include <QCoreApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

inline QRect SliderPart(const QSlider* s, QStyle::SubControl part)
{
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.subControls = QStyle::SC_All;
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.tickPosition = s->tickPosition();
    opt.tickInterval = s->tickInterval();
    opt.upsideDown = !s->invertedAppearance(); // Qt's vertical sliders grow upward by default
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, part, s);
}

// One wheel turn of delta eighths of a degree (120 is one notch), positive away from the user.
inline void WheelOver(QSlider* s, int delta)
{
    const QPointF at(5, 5);
    QWheelEvent e(at, s->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(s, &e);
}
