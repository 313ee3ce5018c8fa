#pragma once

#include <QRect>
#include <QWidget>

class HealthBadge;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QMoveEvent;
class QPropertyAnimation;
class QPushButton;
class QTimer;

// The floating bar at the top centre of the recorded monitor for full-screen and
// audio recordings: pin, elapsed time, start/stop. With the pin released it
// hides when the mouse leaves and comes back when the mouse touches the top edge.
class SCFullscreenToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit SCFullscreenToolbar(QWidget *parent = nullptr);

    void showToolbar();
    // The monitor (logical geometry) whose top centre it shows at; the primary
    // until told. Moves there at once when shown.
    void placeOn(const QRect &screenGeometry);
    void hideToolbar();
    void setRecordingState(bool isRecording);
    void setTimerText(const QString &text);
    // While the stopped recording's file is finished: the text instead of the
    // time, and no button that would start another one.
    void setFinishing(bool finishing, const QString &text = QString());

    // The recording's warnings beside the time; none hides the sign.
    void setHealthWarnings(const QStringList &reasons);
    // While paused: the time stands still with "Paused" beside it, and the
    // pause button offers to resume.
    void setPausedState(bool paused);
    bool isPaused() const { return paused; }

    bool isShown() const { return shown; }
    bool isAutoHide() const { return autoHide; }
    bool isRecording() const { return recording; }

Q_SIGNALS:
    void recordingToggled(bool isRecording);
    void pauseToggled();

public Q_SLOTS:
    void onAutoHideToggled(bool checked);
    void checkMousePosition();
    void toggleRecording();

protected:
    void leaveEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    QRect monitorGeometry() const;
    void loadStyleSheet();
    void buildUi();
    void setupAnimation();
    void addHealthBadge();
    bool cursorOutside() const;
    QPushButton *makePauseButton(QWidget *container);
    void showTimerText();

    QHBoxLayout *mainLayout = nullptr;
    QPushButton *recordButton = nullptr;
    QPushButton *autoHideButton = nullptr;
    QLabel *timerLabel = nullptr;
    QPushButton *pauseButton = nullptr; // shown while recording
    QString timeText = QStringLiteral("00:00:00");
    bool paused = false;
    bool showingFinish = false;
    QGraphicsOpacityEffect *opacityEffect = nullptr;
    QPropertyAnimation *fadeAnimation = nullptr;
    bool autoHide = false;
    bool firstShow = true;
    bool shown = false;
    bool recording = false;
    QPoint home;          // the top centre, where every show puts it
    QRect monitor;        // the monitor it belongs on; empty: the primary
    int homeAttempts = 0; // put back at most a few times per show
    QTimer *mouseTimer = nullptr;
    HealthBadge *healthBadge = nullptr;
};
