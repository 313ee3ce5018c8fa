#include "scmainwindow.h"

#include "app/buildconfig.h"
#include "app/sclogger.h"
#include "app/sctranslator.h"
#include "app/settings.h"

#include <QDesktopServices>
#include <QUrl>

SCMainWindow::SCMainWindow(QWidget *parent)
    : QMainWindow(parent), settings(settings::openSettings())
{
    setFixedSize(650, 322);
    setWindowTitle(tr("MainWindow"));

    SCLogger::instance()->init(QString());
    initDefaultSettings();
    openWelcomePageOnFirstRun();
}

SCMainWindow::~SCMainWindow()
{
    settings.reset();
    translator.reset();
}

void SCMainWindow::setTranslator(std::shared_ptr<SCTranslator> newTranslator)
{
    translator = std::move(newTranslator);
}

void SCMainWindow::initDefaultSettings()
{
    settings::initDefaultSettings(*settings);
}

void SCMainWindow::openWelcomePageOnFirstRun()
{
    if (!settings::readBool(*settings, settings::key::firstRun, true))
        return;
    settings->setValue(settings::key::firstRun, false);
    settings->sync();
    QDesktopServices::openUrl(QUrl(QStringLiteral(NORVEL_WELCOME_URL)));
}
