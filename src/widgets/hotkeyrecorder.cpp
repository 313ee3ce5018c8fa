#include "hotkeyrecorder.h"

#include "platform/hotkey.h"

#include <QDebug>
#include <QKeyEvent>
#include <QStyle>

namespace {

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
    case 0:
        return true;
    default:
        return false;
    }
}

constexpr Qt::KeyboardModifiers kHotkeyModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

HotkeyRecorder::HotkeyRecorder(QWidget *parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(tr("Click, then press the keys. Escape cancels, Backspace sets None."));
    showIdleText();
    connect(this, &QPushButton::clicked, this, [this] {
        if (!recording)
            startRecording();
    });
}

HotkeyRecorder::~HotkeyRecorder()
{
    // Gone without being hidden first: the keyboard and the hot keys are let go all the same.
    if (recording) {
        releaseKeyboard();
        platform::GlobalHotkey::setActivationsPaused(false);
    }
}

void HotkeyRecorder::startRecording()
{
    if (recording)
        return;
    recording = true;
    showRecordingState();
    setText(tr("Press keys..."));
    setFocus(Qt::OtherFocusReason);
    grabKeyboard();
    // A key the program takes system-wide (the window picker's) is recorded, not run.
    platform::GlobalHotkey::setActivationsPaused(true);
    Q_EMIT recordingChanged(true);
}

void HotkeyRecorder::cancelRecording()
{
    if (recording)
        finish();
}

void HotkeyRecorder::finish()
{
    recording = false;
    showRecordingState();
    releaseKeyboard();
    platform::GlobalHotkey::setActivationsPaused(false);
    showIdleText();
    Q_EMIT recordingChanged(false);
}

void HotkeyRecorder::showRecordingState()
{
    // The style sheet marks a recording button by this property.
    setProperty("recording", recording);
    style()->unpolish(this);
    style()->polish(this);
}

void HotkeyRecorder::showIdleText()
{
    setText(tr("Record"));
}

bool HotkeyRecorder::event(QEvent *event)
{
    if (recording) {
        // Every key is the recorder's while it records: no shortcut fires, and
        // Tab does not move the focus away.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    return QPushButton::event(event);
}

void HotkeyRecorder::keyPressEvent(QKeyEvent *event)
{
    if (!recording) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & kHotkeyModifiers;
    if (isModifierKey(key)) {
        // Shows what is held so far: "Ctrl+Shift+..."
        const QString withF1 = QKeySequence(QKeyCombination(modifiers, Qt::Key_F1)).toString(QKeySequence::NativeText);
        setText(modifiers ? withF1.chopped(2) + QStringLiteral("...") : tr("Press keys..."));
        return;
    }
    if (!modifiers && key == Qt::Key_Escape) {
        finish();
        return;
    }
    if (!modifiers && key == Qt::Key_Backspace) {
        finish();
        Q_EMIT cleared();
        return;
    }
    // A key that types a character would be lost to every other program; it
    // needs Ctrl, Alt or Super with it (Shift alone still types).
    const bool typesText = !event->text().isEmpty() && event->text().at(0).isPrint();
    if (typesText && !(modifiers & ~Qt::ShiftModifier)) {
        setText(tr("Add Ctrl, Alt or Super"));
        return;
    }
    // Shift+Tab arrives as Backtab; the key itself is Tab.
    const Qt::Key pressed = key == Qt::Key_Backtab ? Qt::Key_Tab : Qt::Key(key);
    finish();
    Q_EMIT recorded(QKeySequence(QKeyCombination(modifiers, pressed)));
}

void HotkeyRecorder::focusOutEvent(QFocusEvent *event)
{
    if (recording)
        qDebug() << "Key recording ended: the focus left the recorder, reason" << event->reason();
    cancelRecording();
    QPushButton::focusOutEvent(event);
}

void HotkeyRecorder::hideEvent(QHideEvent *event)
{
    cancelRecording();
    QPushButton::hideEvent(event);
}
