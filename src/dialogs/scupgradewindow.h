#pragma once

#include <QJsonObject>
#include <QMainWindow>
#include <QNetworkReply>

#include "updatecheck.h"

class QNetworkAccessManager;

namespace Ui {
class SCUpgradeWindow;
}

// Offers a newer version. Built with no information (the explicit check) it
// fetches the update information itself and shows "Waiting for checking..."
// until the answer is in; built with it (the silent check found a newer
// version) it goes straight to the version's page.
class SCUpgradeWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The window's pages, in the form's order.
    enum Page { CheckingPage = 0, UpToDatePage = 1, UpgradeInfoPage = 2, CheckFailedPage = 3 };

    explicit SCUpgradeWindow(QWidget *parent = nullptr, const QJsonObject &upgradeInfo = QJsonObject());
    ~SCUpgradeWindow() override;

private Q_SLOTS:
    void on_closeBtn_clicked();
    void on_laterBtn_clicked();
    void on_upgradeBtn_clicked();
    void onNetworkReplyFinished();
    void onNetworkError(QNetworkReply::NetworkError error);

private:
    void checkForUpdates();
    void handleUpgradeInfo(const QJsonObject &object);
    void showCheckFailed(const QString &reason);
    static QString failureText(const updatecheck::Answer &answer);
    void tellDownloadPageNotOpened();

    Ui::SCUpgradeWindow *ui;
    QNetworkAccessManager *networkManager = nullptr;
    QString downloadUrl;
    QJsonObject upgradeInfo;
};
