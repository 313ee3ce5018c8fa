#include "sccountdownwidget.h"

#include "app/settings.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QFont labelFont(int points, int weight)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(points);
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace

SCCountdownWidget::SCCountdownWidget(QWidget *parent)
    : QWidget(parent), settings(settings::openSettings())
{
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(200, 240);

    countLabel = new QLabel;
    timer = new QTimer(this);

    auto *circle = new QWidget(this);
    circle->setFixedSize(200, 200);
    countLabel->setParent(circle);
    countLabel->setFixedSize(200, 200);
    countLabel->setAlignment(Qt::AlignCenter);
    countLabel->setFont(labelFont(60, 700));
    countLabel->setStyleSheet(QStringLiteral(
        "QLabel {color: #FFFFFF;background-color: #28282E;border: 2px solid #007ACC;border-radius: 100px;"
        "width: 200px;height: 200px;}"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(circle, 0, Qt::AlignCenter);

    // As the keyboard names it; a stored text that is no key gives no hint.
    const QString hotkey = options::hotkeySequence(settings->value(settings::key::recordingHotkey).toString())
                               .toString(QKeySequence::NativeText);
    if (!hotkey.isEmpty()) {
        auto *hint = new QWidget(this);
        hint->setFixedSize(180, 30);
        hint->setStyleSheet(QStringLiteral("QWidget {background-color: #28282E;border-radius: 4px;}"));
        const QString labelStyle =
            QStringLiteral("QLabel {color: #FFFFFF;background-color: transparent;padding: 4px 12px;}");
        hotkeyTitleLabel = new QLabel(tr("Start/Stop"), hint);
        hotkeyTitleLabel->setFont(labelFont(10, 400));
        hotkeyTitleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        hotkeyTitleLabel->setStyleSheet(labelStyle);
        hotkeyLabel = new QLabel(hotkey, hint);
        hotkeyLabel->setFont(labelFont(10, 700));
        hotkeyLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        hotkeyLabel->setStyleSheet(labelStyle);

        auto *hintLayout = new QHBoxLayout(hint);
        hintLayout->setContentsMargins(0, 0, 0, 0);
        hintLayout->setSpacing(8);
        hintLayout->addWidget(hotkeyTitleLabel);
        hintLayout->addStretch();
        hintLayout->addWidget(hotkeyLabel);
        // A key with modifiers ("Ctrl+Shift+R") may need more than the circle's width.
        hotkeyTitleLabel->ensurePolished();
        hotkeyLabel->ensurePolished();
        hint->setFixedSize(std::max(180, hintLayout->sizeHint().width()), 30);
        if (hint->width() > width())
            setFixedSize(hint->width(), height());
        layout->addWidget(hint, 0, Qt::AlignCenter);
    }

    timer->setInterval(1000);
    timer->setTimerType(Qt::PreciseTimer); // three ticks must take three seconds, not 5 % less
    connect(timer, &QTimer::timeout, this, &SCCountdownWidget::updateCountdown);
}

SCCountdownWidget::~SCCountdownWidget() = default;

void SCCountdownWidget::start(int seconds)
{
    if (seconds <= 0) {
        Q_EMIT countdownFinished();
        return;
    }
    count = seconds;
    updateCountdown();
    show();
    timer->start();
}

void SCCountdownWidget::waitUntilFinished()
{
    if (!timer->isActive())
        return;
    eventLoop = new QEventLoop(this);
    eventLoop->exec();
    delete eventLoop;
    eventLoop = nullptr;
}

void SCCountdownWidget::stop()
{
    if (!timer->isActive())
        return;
    timer->stop();
    if (eventLoop)
        eventLoop->quit();
}

void SCCountdownWidget::updateCountdown()
{
    countLabel->setText(QString::number(count));
    --count;
    if (count < 0) {
        timer->stop();
        hide();
        Q_EMIT countdownFinished();
        if (eventLoop)
            eventLoop->quit();
    }
}

bool SCCountdownWidget::isCounting() const
{
    return timer->isActive();
}

QString SCCountdownWidget::countText() const
{
    return countLabel->text();
}

QString SCCountdownWidget::hotkeyTitle() const
{
    return hotkeyTitleLabel ? hotkeyTitleLabel->text() : QString();
}

QString SCCountdownWidget::hotkeyText() const
{
    return hotkeyLabel ? hotkeyLabel->text() : QString();
}
