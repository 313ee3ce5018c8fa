#include "scaboutwindow.h"
#include "ui_scaboutwindow.h"

#include "app/buildconfig.h"
#include "dialogkeys.h"
#include "dialogtitlebar.h"
#include "widgets/accessiblerole.h"
#include "widgets/framelesswindowagent.h"

#include <QDesktopServices>
#include <QFile>
#include <QTextStream>
#include <QUrl>

SCAboutWindow::SCAboutWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::SCAboutWindow)
{
    ui->setupUi(this);
    (new FramelessWindowAgent(this))->setup(this);

    QFile style(QStringLiteral(":/res/style/about-window.qss"));
    if (style.open(QIODevice::ReadOnly | QIODevice::Text))
        setStyleSheet(QTextStream(&style).readAll());

    ui->plainTextEdit->setTextInteractionFlags(Qt::NoTextInteraction);
    ui->plainTextEdit->viewport()->setCursor(Qt::ArrowCursor);

    // The address is a build setting; the link's own colour wins over the style sheet's.
    const QString address = QStringLiteral(NORVEL_HOME_URL).toHtmlEscaped();
    ui->homeURLLabel->setOpenExternalLinks(true);
    ui->homeURLLabel->setText(
        QStringLiteral("<a style=\"color: #F35627; text-decoration: underline;\" href=\"%1\">%1</a>").arg(address));

    // The Tab key reaches the link and Return opens it.
    ui->homeURLLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    accessibility::focusLinkOnTab(ui->homeURLLabel);

    new DialogTitleBar(this, ui->titleWidget, ui->closeBtn);
    new DialogKeys(this, ui->closeBtn);
}

SCAboutWindow::~SCAboutWindow()
{
    delete ui;
}

void SCAboutWindow::on_closeBtn_clicked()
{
    close();
}

void SCAboutWindow::on_homeURLLabel_linkActivated(const QString &link)
{
    // Only reached when the label does not open links itself.
    QDesktopServices::openUrl(QUrl(link));
}
