#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QWidget;
class SCCameraWindow;

// Helpers for the tests that drive the camera window with the session's test camera.
namespace cameratest {

// Waits until the window's picture has been live (frames arriving) for 1.5 s
// without a break.
bool waitForLiveFrames(SCCameraWindow *window, int timeoutMs = 15000);

// Starts the program's logger on a file of this test's own unless it runs
// already; logText() reads it back.
void startLog();
QString logText();
// How many times the line occurs in the log.
int logCount(const QString &line);

// The screen's colour at the centre of the rectangle (root window grab, as a
// screen recording sees it).
QColor screenColour(const QRect &area);
bool isGreen(const QColor &colour);
// How many near-white pixels the screen shows inside the rectangle (a label's text).
int whitePixels(const QRect &area);

// Plugs a camera into the session's test camera folder (writes and renames, so
// the camera never appears with a half-written format list) or unplugs it.
bool plugCamera(const QString &folder, const QString &name, const QString &formats);
bool unplugCamera(const QString &folder, const QString &name);

} // namespace cameratest
