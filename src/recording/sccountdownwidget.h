#pragma once

#include <QWidget>

#include <memory>

class QEventLoop;
class QLabel;
class QSettings;
class QTimer;

// The round 3-2-1 overlay shown before a recording starts, with the recording
// hotkey as a hint below it. The caller waits for it in a nested event loop.
class SCCountdownWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SCCountdownWidget(QWidget *parent = nullptr);
    ~SCCountdownWidget() override;

    void start(int seconds);
    void waitUntilFinished();
    void stop();

    bool isCounting() const;
    QString countText() const;
    // The hint's two texts, empty when no hotkey is set.
    QString hotkeyTitle() const;
    QString hotkeyText() const;

Q_SIGNALS:
    void countdownFinished();

public Q_SLOTS:
    void updateCountdown();

private:
    QLabel *countLabel = nullptr;
    QLabel *hotkeyTitleLabel = nullptr;
    QLabel *hotkeyLabel = nullptr;
    QTimer *timer = nullptr;
    int count = 0;
    QEventLoop *eventLoop = nullptr;
    std::unique_ptr<QSettings> settings;
};
