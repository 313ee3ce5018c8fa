#pragma once

#include "screenshot/screenshotframe.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QPolygonF>
#include <QRect>
#include <QWidget>

class QImage;
class QPushButton;
class SCScreenshot;
namespace platform {
class GlobalHotkey;
}

// The frame that marks the part of the live screen a screenshot will hold: a
// blue border, a separate toolbar window (capture, pen, clear, close), resizing
// by the edges and corners, moving by the toolbar and red freehand strokes,
// which are painted onto the grabbed image.
class SCScreenshotWindow : public QWidget
{
    Q_OBJECT

public:
    using ScreenshotOperation = screenshotframe::Operation;

    // Where the time of the last capture went, in ms.
    struct Timings
    {
        qint64 hide = 0;  // our windows off the screen
        qint64 grab = 0;
        qint64 paint = 0; // strokes onto the image
        qint64 encode = 0;
        qint64 write = 0;
    };

    explicit SCScreenshotWindow(SCScreenshot *screenshot, QWidget *parent = nullptr);
    ~SCScreenshotWindow() override;

    // Another of the program's windows to keep out of the grab.
    void addOwnWindow(QWidget *window);
    QWidget *toolbarWindow() const { return toolbar; }
    bool isDrawingMode() const { return drawingMode; }
    const Timings &lastTimings() const { return timings; }

Q_SIGNALS:
    void screenshotSaved(const QString &path);
    void screenshotCancelled();

public Q_SLOTS:
    void hide();
    void show();
    void saveScreenshot();
    void cancelScreenshot();
    void drawOnScreenshot();
    void clearDraw();
    void setFullScreen(bool fullScreen = false);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *makeButton(const char *name, const QString &icon, const QString &toolTip);
    void updateToolbarPosition();
    void updateInputMask();
    void setButtonIcon(QPushButton *button, bool hovered);
    bool handleKey(QKeyEvent *event);
    bool handleKey(int key);
    void updateKeyGrab();
    void paintStrokes(QImage &image, QSize logicalSize) const;

    QPushButton *saveButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *drawButton = nullptr;
    QPushButton *clearButton = nullptr;
    QWidget *toolbar = nullptr;
    QPoint dragStartPos;
    QRect startGeometry;
    ScreenshotOperation operation = framegeometry::None;
    bool isPressed = false;
    bool isFullScreen = false;
    bool drawingMode = false;
    bool isCapturing = false;
    QColor penColor = Qt::red;
    int penWidth = 3;
    QPolygonF currentStroke;
    QList<QPolygonF> strokes;
    SCScreenshot *screenshot = nullptr;
    QList<QPointer<QWidget>> ownWindows;
    Timings timings;
    // Return, Enter and Escape, taken from the whole screen while the frame
    // shows: a click inside the frame goes to the window below and takes the
    // keyboard with it.
    QList<platform::GlobalHotkey *> keyGrabs;
};
