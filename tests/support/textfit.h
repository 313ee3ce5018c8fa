#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace testenv {

// A text that its widget shows cut: the room the widget gives it and what the
// text needs there (widths, or heights for word-wrapped labels).
struct CutText
{
    QString widget; // object name path, from the window down
    QString text;
    int needed = 0;
    int room = 0;
    bool byHeight = false;
};

// Every visible label, button (push button, check box, radio button), combo box
// and tab below `root` whose text does not fit where the widget draws it:
// wider than its contents rect, or, word-wrapped, taller.
QList<CutText> cutTexts(QWidget *root);

// One line per cut text, for a failure message.
QString describe(const QList<CutText> &cuts);

} // namespace testenv
