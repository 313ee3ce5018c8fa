#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

// A veil over the primary screen on which the user drags out a rectangle with
// the left button. It only reports the rectangle (logical pixels, relative to
// the primary screen's top-left); hiding, deleting and converting are the
// receiver's.
class AreaSelector : public QWidget
{
    Q_OBJECT
public:
    explicit AreaSelector(QWidget *parent = nullptr);

    // The rectangle a drag between two points covers, both points inside.
    static QRect spannedArea(QPoint a, QPoint b);
    // Shown over the screen. On Wayland the desktop places windows and a
    // full-screen one hides the others: it is full screen there, with a
    // picture of the desktop beneath the veil.
    void showOverScreen();

signals:
    void areaSelected(const QRect &area);
    // Escape: closed without an area.
    void selectionCancelled();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPoint startPoint;
    QPoint endPoint;
    QRect selectedArea;
    bool isSelecting = false;
    QImage backdrop;
};
