#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QWidget>

// A small window beside the pointer with the screen's pixels around it
// enlarged and the pointer's own pixel outlined, so that an edge can be put on
// the exact pixel. It takes no input and is kept out of captures.
class Magnifier : public QWidget
{
public:
    static constexpr int kRadius = 7; // pixels shown on each side of the pointer's
    static constexpr int kZoom = 8;   // device pixels per screen pixel

    Magnifier();

    // Reads the pixels around the global logical point and shows them beside it.
    void showAt(QPointF global);
    // Reads them from this picture of the desktop (its top-left pixel at the
    // physical desktop point `origin`) instead of the live screen.
    void setStill(const QImage &picture, QPoint origin);
    // The pixels shown (the pointer's at the centre), and the pointer's pixel in
    // physical desktop coordinates.
    const QImage &pixels() const { return shown; }
    QPoint pointerPixel() const { return pointer; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage shown;
    QPoint pointer;
    QImage still;
    QPoint stillOrigin;
};
