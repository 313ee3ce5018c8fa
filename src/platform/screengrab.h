#pragma once

// Grabbing the screen with the program's own windows kept out of the picture.

#include <QImage>
#include <QRect>
#include <QString>

namespace platform {

// The screen area `area` (physical pixels, virtual-desktop coordinates, clipped
// to the screen) as it looks with every window that setExcludedFromCapture
// excluded left out.
// `windowsExcluded` tells whether they could be left out; when it is false the
// grab shows them, and a caller that must not show them hides them first.
QImage grabScreen(const QRect &area, bool *windowsExcluded = nullptr);

// The physical pixels a grab can read at most (the X root window), which at a
// fractional scale may be a pixel less than the screens' logical size times
// the scale; empty where the system does not say.
QRect grabbableArea();

// Where the monitor the toolkit names `name` lies, in physical pixels of the
// virtual desktop: a logical size times a fractional scale can be a pixel off
// it (853 x 1.5 for 1280). Empty where the system does not say.
QRect monitorPixels(const QString &name);

// True when this system can keep excluded windows out of grabs.
bool captureExclusionAvailable();

} // namespace platform
