#pragma once

#include <QKeySequence>
#include <QPushButton>

// A button that records one key combination as the user presses it: click,
// then press the keys. Escape cancels, Backspace clears the key to none. While
// it records it holds the whole keyboard, so keys that other programs (or this
// one) take system-wide reach it too.
class HotkeyRecorder : public QPushButton
{
    Q_OBJECT

public:
    explicit HotkeyRecorder(QWidget *parent = nullptr);
    ~HotkeyRecorder() override;

    bool isRecording() const { return recording; }
    void startRecording();
    void cancelRecording();

Q_SIGNALS:
    void recorded(const QKeySequence &key);
    void cleared();
    // True as the recording starts, false when it ends however it ends.
    void recordingChanged(bool recording);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // A window closed while it records ends the recording (and its keyboard grab).
    void hideEvent(QHideEvent *event) override;

private:
    void finish();
    void showIdleText();
    void showRecordingState();

    bool recording = false;
};
