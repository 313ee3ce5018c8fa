#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class QTimer;
namespace platform {
class PointerFeed;
class GlobalHotkey;
} // namespace platform

// The window picker: while shown, the window under the pointer is outlined by
// a click-through overlay, and a left or right press anywhere reports that
// window's rectangle (physical pixels). The press still reaches the window.
// Ctrl+Shift+H shows or hides it at any time.
class WindowHighlighter : public QWidget
{
    Q_OBJECT
public:
    explicit WindowHighlighter(QWidget *parent = nullptr);
    ~WindowHighlighter() override;

    void setVisible(bool visible) override;

    // False where the system offers no pointer feed (then it never shows);
    // the reason is the system's own words.
    bool isAvailable() const;
    QString unavailableReason() const;

    quint64 hoveredWindowId() const { return hoveredWindow; }
    platform::GlobalHotkey *hotkey() const { return toggleHotkey; }

public slots:
    void showWindowInfo();

signals:
    void windowClicked(const QRect &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onPointerMoved();
    void handleMouseClick(Qt::MouseButton button, QPoint position);
    void updateHighlight();
    void showContextMenu(QPoint physicalPosition);
    QList<quint64> ownWindows() const;

    quint64 hoveredWindow = 0;
    platform::PointerFeed *mouseHook = nullptr;
    QTimer *refreshTimer = nullptr;
    platform::GlobalHotkey *toggleHotkey = nullptr;

    static WindowHighlighter *instance;
};
