#include "scupgradewindow.h"
#include "ui_scupgradewindow.h"

#include "updatecheck.h"
#include "dialogtitlebar.h"
#include "widgets/framelesswindowagent.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTextStream>
#include <QUrl>

SCUpgradeWindow::SCUpgradeWindow(QWidget *parent, const QJsonObject &info)
    : QMainWindow(parent), ui(new Ui::SCUpgradeWindow), upgradeInfo(info)
{
    ui->setupUi(this);
    (new FramelessWindowAgent(this))->setup(this);

    ui->upgradeInfoTextEdit->setTextInteractionFlags(Qt::NoTextInteraction);
    ui->upgradeInfoTextEdit->viewport()->setCursor(Qt::ArrowCursor);
    new DialogTitleBar(this, ui->titleWidget, ui->closeBtn);
    ui->stackedWidget->setCurrentIndex(CheckingPage);

    // A missing style sheet leaves the window unstyled, unreported.
    QFile style(QStringLiteral(":/res/style/upgrade-window.qss"));
    if (style.open(QIODevice::ReadOnly | QIODevice::Text))
        setStyleSheet(QTextStream(&style).readAll());

    if (upgradeInfo.isEmpty())
        checkForUpdates();
    else
        handleUpgradeInfo(upgradeInfo);
}

SCUpgradeWindow::~SCUpgradeWindow()
{
    delete ui;
}

void SCUpgradeWindow::on_closeBtn_clicked()
{
    close();
}

void SCUpgradeWindow::on_laterBtn_clicked()
{
    close();
}

void SCUpgradeWindow::on_upgradeBtn_clicked()
{
    if (downloadUrl.isEmpty())
        return;
    // The address comes from the server: only a web page goes to the browser.
    if (!updatecheck::isOpenableDownloadUrl(downloadUrl)) {
        qWarning() << "Refusing to open the download address:" << downloadUrl;
        return;
    }
    QDesktopServices::openUrl(QUrl(downloadUrl, QUrl::StrictMode));
}

void SCUpgradeWindow::checkForUpdates()
{
    if (!networkManager)
        networkManager = new QNetworkAccessManager(this);
    QNetworkReply *reply = updatecheck::get(networkManager);
    connect(reply, &QNetworkReply::finished, this, &SCUpgradeWindow::onNetworkReplyFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &SCUpgradeWindow::onNetworkError);
}

void SCUpgradeWindow::onNetworkReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    const updatecheck::Answer answer = updatecheck::read(reply);
    switch (answer.status) {
    case updatecheck::Answer::Received:
        handleUpgradeInfo(answer.object);
        break;
    case updatecheck::Answer::NotAnObject:
        // As before: the window keeps waiting; the reason goes to the log.
        qDebug() << "Update information is not a JSON object:" << answer.error;
        break;
    case updatecheck::Answer::Failed:
        qWarning() << "Update check failed:" << answer.error;
        showCheckFailed(answer.error);
        break;
    }
}

void SCUpgradeWindow::onNetworkError(QNetworkReply::NetworkError error)
{
    qDebug() << "Network error:" << error;
}

void SCUpgradeWindow::showCheckFailed(const QString &reason)
{
    // Pages 1 and 2 are final; an answer that fails late does not replace them.
    if (ui->stackedWidget->currentIndex() != CheckingPage)
        return;
    ui->failureReasonLabel->setText(reason);
    ui->stackedWidget->setCurrentIndex(CheckFailedPage);
}

void SCUpgradeWindow::handleUpgradeInfo(const QJsonObject &object)
{
    if (object.isEmpty()) {
        qDebug() << "Failed to parse JSON data";
        return;
    }
    if (!object.contains(QLatin1String("win"))) {
        qDebug() << "No Windows upgrade info found";
        return;
    }
    const updatecheck::Release release = updatecheck::readRelease(object);
    if (!updatecheck::isNewer(release.version)) {
        ui->stackedWidget->setCurrentIndex(UpToDatePage);
        ui->currentVersionLabel->setText(updatecheck::programVersion());
        return;
    }
    ui->stackedWidget->setCurrentIndex(UpgradeInfoPage);
    ui->newVersionLabel->setText(release.version);
    ui->sizeLabel->setText(release.size);
    ui->releaseDateLabel->setText(release.date);
    downloadUrl = release.url;
    QString notes;
    for (const QString &line : release.notes)
        notes += line + QLatin1Char('\n');
    ui->upgradeInfoTextEdit->setPlainText(notes);
}
