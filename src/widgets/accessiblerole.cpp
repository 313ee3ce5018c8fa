#include "accessiblerole.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace {

constexpr char kKeyboardFocusProperty[] = "keyboardFocus";

void markKeyboardFocus(QWidget *widget, bool on)
{
    if (widget->property(kKeyboardFocusProperty).toBool() == on)
        return;
    widget->setProperty(kKeyboardFocusProperty, on);
    // Style sheets read properties when a widget is polished.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

class KeyboardFocusTracker : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut) || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // The window losing and regaining activation keeps the mark: :focus hides it meanwhile.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        const bool byKeyboard = event->type() == QEvent::FocusIn
                                && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                                    || reason == Qt::ShortcutFocusReason);
        markKeyboardFocus(widget, byKeyboard);
        return false;
    }
};

QString withoutMnemonic(QString text)
{
    // "&&" stands for one ampersand; a single one marks the mnemonic.
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&'))
            text.remove(i, 1);
    }
    return text;
}

class RoleInterface : public QAccessibleWidget
{
public:
    RoleInterface(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t != QAccessible::Name || !text.isEmpty())
            return text;
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget()))
            return withoutMnemonic(button->text());
        // A container is called what its labels say, so the name follows their
        // language and state ("Start Recording", "Stop Recording").
        QStringList words;
        for (const QLabel *label : widget()->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                words << label->text();
        }
        return words.join(QLatin1Char(' '));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto *button = qobject_cast<const QAbstractButton *>(widget());
        const QVariant checked = widget()->property("checked");
        const bool checkable = button ? button->isCheckable() : checked.isValid();
        if (!checkable)
            return state;
        if (role() == QAccessible::PageTab) {
            state.selectable = true;
            state.selected = checked.toBool();
        } else if (role() == QAccessible::Button) {
            state.checkable = true;
            state.checked = checked.toBool();
            state.pressed = checked.toBool();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        if (role() != QAccessible::Button && role() != QAccessible::PageTab)
            return QAccessibleWidget::actionNames();
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name != pressAction() || !widget()->isEnabled()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(widget())) {
            button->click();
            return;
        }
        // What the keyboard does: these widgets take Space as their click.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(widget(), &release);
    }
};

class LinkFocus : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return false;
        // The label's own Tab handling moves to its first (or last) link and keeps the focus.
        QPointer<QObject> label(watched);
        const Qt::Key key = reason == Qt::TabFocusReason ? Qt::Key_Tab : Qt::Key_Backtab;
        QMetaObject::invokeMethod(
            this,
            [label, key] {
                if (!label)
                    return;
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QCoreApplication::sendEvent(label, &press);
            },
            Qt::QueuedConnection);
        return false;
    }
};

} // namespace

namespace accessibility {

void focusLinkOnTab(QLabel *label)
{
    label->installEventFilter(new LinkFocus(label));
}


void setRole(QWidget *widget, QAccessible::Role role)
{
    // Qt's own interface for a widget wins over any factory of ours for its
    // classes (QPushButton), and one may be cached already, made while a
    // listening screen reader watched the form being built: it is replaced.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget)) {
        if (made->role() == role && dynamic_cast<RoleInterface *>(made))
            return;
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
    QAccessible::registerAccessibleInterface(new RoleInterface(widget, role));
}

void trackKeyboardFocus()
{
    static QPointer<KeyboardFocusTracker> tracker;
    if (tracker || !QCoreApplication::instance())
        return;
    tracker = new KeyboardFocusTracker(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(tracker);
}

bool hasKeyboardFocus(const QWidget *widget)
{
    return widget->property(kKeyboardFocusProperty).toBool();
}

} // namespace accessibility
