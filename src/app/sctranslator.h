#pragma once

#include <QHash>
#include <QTranslator>

// Answers every translation request from a per-language table of English source
// text -> translation, read from ":/locales/<code>.ini". Context, disambiguation
// and plural count are ignored.
class SCTranslator : public QTranslator
{
    Q_OBJECT

public:
    explicit SCTranslator(QObject *parent = nullptr);

    bool load(const QString &localeCode);

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;

    // Where locale files are looked up; tests point it at fixtures.
    static QString localePath(const QString &localeCode);

private:
    QHash<QString, QString> translations;
};
