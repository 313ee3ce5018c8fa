#include "scupgradewindow.h"
#include "ui_scupgradewindow.h"

#include "updatecheck.h"
#include "dialogkeys.h"
#include "dialogtitlebar.h"
#include "widgets/framelesswindowagent.h"
#include "widgets/stylesheet.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QMessageBox>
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
    new DialogKeys(this, ui->closeBtn, ui->upgradeBtn);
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
    // The address comes from the server: only a web page goes to the browser.
    // Whatever stops it, the user hears of it: a button that does nothing says nothing.
    if (downloadUrl.isEmpty()) {
        qWarning() << "The update information names no download address";
        tellDownloadPageNotOpened();
        return;
    }
    if (!updatecheck::isOpenableDownloadUrl(downloadUrl)) {
        qWarning() << "Refusing to open the download address:" << downloadUrl;
        tellDownloadPageNotOpened();
        return;
    }
    if (!QDesktopServices::openUrl(QUrl(downloadUrl, QUrl::StrictMode))) {
        qWarning() << "Could not open the download address:" << downloadUrl;
        tellDownloadPageNotOpened();
    }
}

void SCUpgradeWindow::tellDownloadPageNotOpened()
{
    QString text = tr("The download page could not be opened.");
    if (!downloadUrl.isEmpty())
        text += QStringLiteral("\n") + downloadUrl;
    QMessageBox box(QMessageBox::Warning, tr("Warning"), text, QMessageBox::Ok, this);
    box.setStyleSheet(messageBoxStyleSheet());
    box.exec();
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
        qWarning() << "Update information is not a JSON object:" << answer.error;
        showCheckFailed(failureText(answer));
        break;
    case updatecheck::Answer::Failed:
        qWarning() << "Update check failed:" << answer.error;
        showCheckFailed(failureText(answer));
        break;
    }
}

void SCUpgradeWindow::onNetworkError(QNetworkReply::NetworkError error)
{
    qDebug() << "Network error:" << error;
}

QString SCUpgradeWindow::failureText(const updatecheck::Answer &answer)
{
    // The kind in the user's language; Qt's own words (English) after it, for
    // whoever looks further.
    QString kind;
    switch (answer.failure) {
    case updatecheck::Failure::NoConnection:
        kind = tr("The update server could not be reached. Check the network connection.");
        break;
    case updatecheck::Failure::NoAnswer:
        kind = tr("The update server did not answer in time.");
        break;
    case updatecheck::Failure::Refused:
        kind = tr("The update server refused the connection.");
        break;
    case updatecheck::Failure::TooLarge:
        kind = tr("The update information is too large.");
        break;
    case updatecheck::Failure::NotUnderstood:
        kind = tr("The update information could not be read.");
        break;
    case updatecheck::Failure::ServerError:
        kind = tr("The update server answered with an error.");
        break;
    case updatecheck::Failure::Other:
        return answer.error;
    }
    return answer.error.isEmpty() ? kind : kind + QStringLiteral("\n(") + answer.error + QLatin1Char(')');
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
    // Whatever cannot be read ends on the failure page: the window never waits for good.
    if (object.isEmpty()) {
        qDebug() << "Failed to parse JSON data";
        showCheckFailed(tr("The update information is empty."));
        return;
    }
    if (!object.value(QLatin1String("win")).isObject()) {
        qDebug() << "No Windows upgrade info found";
        showCheckFailed(tr("The update information holds nothing for this system."));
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
