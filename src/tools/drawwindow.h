#pragma once

#include "tools/framegeometry.h"

#include <QList>
#include <QPoint>
#include <QPolygonF>
#include <QRect>
#include <QRegion>
#include <QWidget>

class HealthBadge;
class QLabel;
class QPushButton;

// The frame around the area being recorded: a blue border with a separate
// button bar above it (pen, clear, elapsed time, start/stop, close). The
// frame moves and resizes with the mouse, and in drawing mode the user draws
// red strokes inside it, which a capture of the area records. Every finished
// move or resize reports the area inside the border (global logical pixels,
// bottom-right inclusive). The grab band lies wholly outside the area, the
// border its inner edge: without a compositor a window over the area is in
// the recording, and its nearly transparent pixels show black.
class DrawWindow : public QWidget
{
    Q_OBJECT
public:
    using DragOperation = framegeometry::DragOperation;

    explicit DrawWindow(QWidget *parent = nullptr);
    ~DrawWindow() override;

    Q_INVOKABLE void hide();
    Q_INVOKABLE void show();
    Q_INVOKABLE int borderWidth() const { return borderSize; }
    // From the window's edge to the area: the frame is the area grown by it.
    Q_INVOKABLE int areaInset() const { return framegeometry::grabBand; }
    Q_INVOKABLE bool lockRatio() const { return ratioLocked; }
    Q_INVOKABLE void setLockRatio(bool lock) { ratioLocked = lock; }

    // The start button's look; a recording that ends also ends drawing mode.
    void setRecordingState(bool recording);
    void setTimerText(const QString &text);
    // While paused: the time stands still with "Paused" beside it, and the
    // pause button (there while recording) offers to resume.
    void setPausedState(bool paused);
    bool isPaused() const { return paused; }
    void clearDrawing();
    // The recording's warnings beside the time; none hides the sign.
    void setHealthWarnings(const QStringList &reasons);

    bool isDrawing() const { return drawingMode; }
    QList<QPolygonF> drawnStrokes() const { return strokes; }
    QWidget *buttonBar() const { return buttonBackground; }
    // What takes the mouse (window coordinates): the grab band, or all of it
    // while drawing, never a part on a monitor the area does not reach.
    QRegion inputRegion() const { return input; }

signals:
    void windowGeometryChanged(bool isMoving, QPoint topLeft, QPoint bottomRight);
    void startRecording();
    void stopRecording();
    void hideDrawWindow();
    void pauseToggled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPushButton *makeButton(const char *name, const QString &icon, const QString &toolTip);
    void onDrawToggled(bool checked);
    void onStartClicked();
    void onCloseClicked();
    void showStartState(bool recording);
    void updateButtonBarPosition();
    void updateCursorShape(QPoint position);
    void updateInputShape();
    QRegion grabRegion() const;
    QRegion shownRegion() const;
    void loadStyleSheet();
    void addHealthBadge();
    void emitGeometry(bool isMoving);
    QRect availableArea() const;
    bool barEvent(QEvent *event);
    QPushButton *makePauseButton();
    void showTimerText();

    bool strokeInProgress = false;
    bool drawingMode = false;
    QList<QPolygonF> strokes;
    QPolygonF currentStroke;
    DragOperation dragOperation = framegeometry::None;
    QPoint dragStartPos;
    QPushButton *drawToggleButton = nullptr;
    QPushButton *clearButton = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *startButton = nullptr;
    QWidget *buttonBackground = nullptr;
    bool isDraggingBar = false;
    QRect startGeometry;
    bool ratioLocked = false;
    QLabel *timerLabel = nullptr;
    int borderSize = 4;
    bool isRecording = false;
    HealthBadge *healthBadge = nullptr;
    QPushButton *pauseButton = nullptr;
    QString timeText = QStringLiteral("00:00:00");
    bool paused = false;
    QRegion input;
};
