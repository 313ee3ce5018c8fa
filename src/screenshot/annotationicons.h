#pragma once

#include "screenshot/annotation.h"

#include <QColor>
#include <QIcon>

// The screenshot toolbar's icons that are drawn, not loaded: each tool shows
// its own shape, drawn by the code that draws it on the picture.
namespace annotationicons {

// The toolbar's grey and the white of a hovered or chosen button.
inline const QColor kColour(0x99, 0xA1, 0xB0);
inline const QColor kActiveColour(Qt::white);

QIcon toolIcon(annotation::Tool tool, const QColor &colour);
QIcon turnIcon(const QColor &colour, bool forward); // undo, or redo when forward
QIcon copyIcon(const QColor &colour);
QIcon saveAsIcon(const QColor &colour);
QIcon colourIcon(const QColor &colour);
QIcon widthIcon(int width, const QColor &colour);

} // namespace annotationicons
