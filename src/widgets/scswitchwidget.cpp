#include "scswitchwidget.h"

#include "accessiblerole.h"

#include <QAccessible>
#include <QKeyEvent>

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>

namespace {

// Channel-wise blend, truncated: a at p = 1, b at p = 0.
QColor blend(const QColor &a, const QColor &b, double p)
{
    return QColor(int(a.red() * p + (1 - p) * b.red()), int(a.green() * p + (1 - p) * b.green()),
                  int(a.blue() * p + (1 - p) * b.blue()), 255);
}

} // namespace

SCSwitchWidget::SCSwitchWidget(QWidget *parent)
    : QWidget(parent), animation(new QPropertyAnimation(this, "position", this)),
      m_activeColor(0xBC, 0x38, 0x2F), m_inactiveColor(0x1E, 0x1E, 0x1E)
{
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::InOutExpo);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
    // A screen reader hears a checkable button, as for any on/off button.
    accessibility::setRole(this, QAccessible::Button);
}

void SCSwitchWidget::setChecked(bool on)
{
    if (on != checked)
        changeState(on);
}

void SCSwitchWidget::changeState(bool on)
{
    checked = on;
    // Starting from where the knob is makes a change in mid-animation reverse smoothly.
    animation->stop();
    animation->setStartValue(m_position);
    animation->setEndValue(checked ? 1.0 : 0.0);
    animation->start();
    QAccessible::State changed;
    changed.checked = true;
    changed.pressed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    Q_EMIT checkedChanged(checked);
    update();
}

void SCSwitchWidget::setPosition(double position)
{
    if (position == m_position)
        return;
    m_position = position;
    update();
}

void SCSwitchWidget::setActiveColor(const QColor &color)
{
    if (color == m_activeColor)
        return;
    m_activeColor = color;
    update();
}

void SCSwitchWidget::setInactiveColor(const QColor &color)
{
    if (color == m_inactiveColor)
        return;
    m_inactiveColor = color;
    update();
}

QSize SCSwitchWidget::sizeHint() const
{
    return QSize(25, 12);
}

QSize SCSwitchWidget::minimumSizeHint() const
{
    return QSize(25, 12);
}

void SCSwitchWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SCSwitchWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        changeState(!checked);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SCSwitchWidget::keyPressEvent(QKeyEvent *event)
{
    // Space, as for a check box; held down it does not flicker.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            changeState(!checked);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SCSwitchWidget::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void SCSwitchWidget::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void SCSwitchWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
}

void SCSwitchWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    const double p = m_position;

    const int d = std::min(h, 10);
    const int t = int(d * 0.8);
    const QRect track(2, (h - t) / 2, w - 4, t);
    const int knobX = int((w - 4 - d) * p + 2.0);
    const int knobY = std::max(std::min((h - d) / 2, h - d), 0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(blend(m_activeColor, m_inactiveColor, p));
    const double radius = t / 2;
    painter.drawRoundedRect(track, radius, radius, Qt::AbsoluteSize);
    painter.setBrush(blend(QColor(0xFF, 0xFF, 0xFF), QColor(0xAA, 0xAA, 0xAA), p));
    painter.drawEllipse(QRect(knobX, knobY, d, d));

    // Focus from the keyboard: a light ring around the track, seen on both colours.
    if (hasFocus() && accessibility::hasKeyboardFocus(this)) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0xF2, 0xF2, 0xF2), 1));
        const QRectF ring = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
}
