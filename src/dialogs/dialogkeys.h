#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

// The keys of a dialog for the windows that are drawn as dialogs without being
// QDialogs: Escape presses the cancel button (closing, as Cancel does), Return
// and Enter press the focused push button, else the default one while it shows,
// else the cancel button. Lives as long as the window.
class DialogKeys : public QObject
{
    Q_OBJECT

public:
    DialogKeys(QWidget *window, QAbstractButton *cancelButton, QAbstractButton *defaultButton = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAbstractButton> cancel;
    QPointer<QAbstractButton> defaultButton;
};
