#pragma once

#include <QString>

class QWidget;

// Reads a style sheet resource whole and applies it to the window; a failure is
// reported on the debug stream and the window stays unstyled.
bool loadStyleSheet(QWidget *window, const QString &path);

// The style sheet of message boxes (":/res/style/message-box.qss"); empty when
// the resource cannot be read.
QString messageBoxStyleSheet();
