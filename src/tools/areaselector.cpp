#include "tools/areaselector.h"

#include "platform/screencast.h"
#include "platform/screengrab.h"

#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

// Both corners are inside: a drag from (10, 10) to (109, 59) is 100 x 50, and
// so is the drag from (109, 59) to (10, 10). QRect::normalized() would give the
// second one as (11, 11) 98 x 48.
QRect AreaSelector::spannedArea(QPoint a, QPoint b)
{
    return QRect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())), QPoint(qMax(a.x(), b.x()), qMax(a.y(), b.y())));
}

AreaSelector::AreaSelector(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    setCursor(Qt::CrossCursor);
}

void AreaSelector::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    isSelecting = true;
    startPoint = endPoint = event->pos();
    setCursor(Qt::CrossCursor);
    update();
}

void AreaSelector::mouseMoveEvent(QMouseEvent *event)
{
    if (!isSelecting)
        return;
    endPoint = event->pos();
    update();
}

void AreaSelector::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isSelecting)
        return;
    isSelecting = false;
    selectedArea = spannedArea(startPoint, endPoint);
    qDebug() << "Selected Area - X:" << selectedArea.x() << "Y:" << selectedArea.y()
             << "Width:" << selectedArea.width() << "Height:" << selectedArea.height();
    QGuiApplication::restoreOverrideCursor();
    emit areaSelected(selectedArea);
}

void AreaSelector::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        QGuiApplication::restoreOverrideCursor();
        hide();
        emit selectionCancelled();
    }
    QWidget::keyPressEvent(event);
}

void AreaSelector::showOverScreen()
{
    if (!platform::isPortalSession()) {
        show();
        return;
    }
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const qreal ratio = screen->devicePixelRatio();
        const QRect g = screen->geometry();
        backdrop = platform::grabScreen(QRect((QPointF(g.topLeft()) * ratio).toPoint(), (QSizeF(g.size()) * ratio).toSize()));
        if (backdrop.isNull())
            qWarning() << "Area selector: no picture of the desktop; the veil is shown over nothing";
        backdrop.setDevicePixelRatio(ratio);
    }
    showFullScreen();
}

void AreaSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!backdrop.isNull())
        painter.drawImage(0, 0, backdrop);
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
    if (!isSelecting)
        return;
    const QRect r = spannedArea(startPoint, endPoint);
    painter.fillRect(r, QColor(255, 255, 255, 50));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(r);
    painter.drawText(r.center(), QString("%1 x %2").arg(r.width()).arg(r.height()));
}
