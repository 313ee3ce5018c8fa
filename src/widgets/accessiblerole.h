#pragma once

#include <QAccessible>

class QLabel;
class QWidget;

// What a screen reader is told a widget is, where Qt's own interface says
// something else: plain containers that act as buttons (the capture tiles, the
// start control), checkable push buttons that switch pages (Qt announces them as
// check boxes), the on/off switch (a checkable button), and icons that are only
// decoration. Replaces the interface Qt made for the widget.
namespace accessibility {

void setRole(QWidget *widget, QAccessible::Role role);

// Marks the widget that the keyboard (Tab, Backtab, a mnemonic) moved the focus
// to with the property keyboardFocus = true, which the style sheets draw as a
// focus ring; a click leaves it unmarked, so the mouse sees no change.
// Installed once for the whole application.
void trackKeyboardFocus();

// A label holding one link is one Tab stop, the link, as on a web page: Qt 6.4
// stops on the label first and on its link with the next Tab.
void focusLinkOnTab(QLabel *label);
bool hasKeyboardFocus(const QWidget *widget);

} // namespace accessibility
