#pragma once

#include "screenshot/annotation.h"
#include "screenshot/screenshotframe.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QPolygonF>
#include <QRect>
#include <QWidget>

#include <memory>

class Magnifier;
class StillScreen;
class QImage;
class QLabel;
class QLineEdit;
class QPushButton;
class SCScreenshot;
namespace platform {
class GlobalHotkey;
}

// The frame that marks the part of the live screen a screenshot will hold: a
// blue border with handles, the size in pixels beside it, a separate toolbar
// window (capture, the drawing tools, colour, width, undo, redo, copy, clear,
// close), resizing by the edges and corners with a magnifier at the pointer,
// moving by the inside or the toolbar, and the shapes drawn, which are painted
// onto the grabbed image.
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
        qint64 paint = 0; // shapes onto the image
        qint64 encode = 0;
        qint64 write = 0;
    };

    explicit SCScreenshotWindow(SCScreenshot *screenshot, QWidget *parent = nullptr);
    ~SCScreenshotWindow() override;

    // Another of the program's windows to keep out of the grab.
    void addOwnWindow(QWidget *window);
    // The picture to choose on and save from instead of the live screen; shown
    // beneath the frame with it and let go when the frame is done.
    void setStillScreen(std::unique_ptr<StillScreen> picture);
    const StillScreen *stillScreen() const { return still.get(); }
    QWidget *toolbarWindow() const { return toolbar; }
    // The size text beside the frame, and the magnifier shown while the frame is dragged.
    QLabel *sizeLabelWindow() const { return sizeLabel; }
    Magnifier *magnifierWindow() const { return magnifier; }
    bool isDrawingMode() const { return drawingMode; }
    annotation::Tool tool() const { return currentTool; }
    QColor colour() const { return shapeColour; }
    int shapeWidth() const { return currentWidth; }
    const QList<annotation::Shape> &shapes() const { return history.shapes(); }
    // The colours and widths the toolbar offers.
    static QList<QColor> paletteColours();
    static QList<int> widthChoices();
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
    // Makes `tool` the one the next drag draws with and starts drawing.
    void selectTool(annotation::Tool tool);
    void setColour(const QColor &colour);
    void setShapeWidth(int width);
    void undo();
    void redo();
    // Puts the picture with its shapes on the clipboard; nothing is saved.
    bool copyToClipboard();
    // Takes the picture, then asks where to save it.
    void saveScreenshotAs();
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
    void updateSizeLabel();
    bool insideTakesMouse() const;
    // What a press at the point (outside drawing) starts.
    ScreenshotOperation frameOperationAt(QPoint point) const;
    void updateInputMask();
    void setButtonIcon(QPushButton *button, bool hovered);
    bool handleKey(QKeyEvent *event);
    bool handleKey(int key);
    void updateKeyGrab();
    void paintShapes(QImage &image, QSize logicalSize) const;
    QImage grabWithShapes();
    // The area's pixels: from the still picture when there is one, else the screen's.
    QImage takePicture(const QRect &area) const;
    QList<QWidget *> windowsToHide() const;
    void buildToolbar();
    void updateToolButtons();
    void addShape(const annotation::Shape &shape);
    void startText(QPointF at);
    // Keeps what was typed as a shape (nothing when it is empty) and closes the editor.
    void finishText(bool keep);

    QPushButton *saveButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *drawButton = nullptr;
    QPushButton *clearButton = nullptr;
    QPushButton *colourButton = nullptr;
    QPushButton *widthButton = nullptr;
    QPushButton *undoButton = nullptr;
    QPushButton *redoButton = nullptr;
    QPushButton *copyButton = nullptr;
    QPushButton *saveAsButton = nullptr;
    QList<QPair<annotation::Tool, QPushButton *>> toolButtons;
    QWidget *toolbar = nullptr;
    QLabel *sizeLabel = nullptr;
    Magnifier *magnifier = nullptr;
    QPoint dragStartPos;
    QRect startGeometry;
    ScreenshotOperation operation = framegeometry::None;
    bool isPressed = false;
    bool isFullScreen = false;
    bool drawingMode = false;
    bool isCapturing = false;
    annotation::Tool currentTool = annotation::Tool::Pen;
    QColor shapeColour = Qt::red;
    int currentWidth = 3;
    annotation::Shape drawing; // the shape under the pointer, not yet kept
    annotation::History history;
    QLineEdit *textEditor = nullptr; // open while a text is being typed
    QPointF textAt;
    SCScreenshot *screenshot = nullptr;
    QList<QPointer<QWidget>> ownWindows;
    std::unique_ptr<StillScreen> still;
    Timings timings;
    // Return, Enter and Escape, taken from the whole screen while the frame
    // shows: a click on another window takes the keyboard with it.
    QList<platform::GlobalHotkey *> keyGrabs;
};
