#include "stylesheet.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>
#include <QWidget>

bool loadStyleSheet(QWidget *window, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Failed to load stylesheet from:" << path;
        qWarning() << "Error:" << file.errorString();
        return false;
    }
    window->setStyleSheet(QTextStream(&file).readAll());
    qDebug() << "Loaded stylesheet from:" << path;
    return true;
}

QString messageBoxStyleSheet()
{
    QFile file(QStringLiteral(":/res/style/message-box.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QTextStream(&file).readAll();
}
