#include "sctranslator.h"

#include <QDebug>
#include <QFile>
#include <QSettings>

SCTranslator::SCTranslator(QObject *parent) : QTranslator(parent) {}

QString SCTranslator::localePath(const QString &localeCode)
{
    return QStringLiteral(":/locales/%1.ini").arg(localeCode);
}

bool SCTranslator::load(const QString &localeCode)
{
    const QString path = localePath(localeCode);
    {
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            qDebug() << "Translation file not found:" << path;
            return false;
        }
    }
    QSettings reader(path, QSettings::IniFormat);
    if (reader.status() != QSettings::NoError) {
        qDebug() << "Error reading translation file:" << path;
        return false;
    }
    // Replaced, never merged: switching back gives exactly the old texts.
    QHash<QString, QString> table;
    const QStringList keys = reader.allKeys();
    for (const QString &key : keys)
        table.insert(key, reader.value(key).toString());
    translations = std::move(table);
    return true;
}

QString SCTranslator::translate(const char *, const char *sourceText, const char *, int) const
{
    const QString source = QString::fromUtf8(sourceText);
    const auto it = translations.constFind(source);
    return it != translations.constEnd() ? it.value() : source;
}
