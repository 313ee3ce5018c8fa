#pragma once

#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>

// What the program asked the desktop to open. The private session's desktop
// records it instead of showing it (scripts/session): files and folders reach
// it through xdg-open and a recording default application, web pages through
// $BROWSER. While this object lives, those records go to files of its own, so
// tests running side by side never see each other's.
class OpenedUrls
{
public:
    OpenedUrls()
    {
        qputenv("NORVEL_OPENED_FILES", QFile::encodeName(dir.filePath(QStringLiteral("files"))));
        qputenv("NORVEL_OPENED_URLS", QFile::encodeName(dir.filePath(QStringLiteral("urls"))));
    }
    ~OpenedUrls()
    {
        qunsetenv("NORVEL_OPENED_FILES");
        qunsetenv("NORVEL_OPENED_URLS");
    }
    OpenedUrls(const OpenedUrls &) = delete;
    OpenedUrls &operator=(const OpenedUrls &) = delete;

    // Files and folders (as file URLs) in the order they were opened, then web pages.
    QList<QUrl> urls() const
    {
        QList<QUrl> result;
        for (const QByteArray &line : lines(QStringLiteral("files"))) {
            // The opener gets a path, or a file: URL when no type matched first.
            const QString text = QString::fromLocal8Bit(line);
            result.append(text.startsWith(QLatin1String("file:")) ? QUrl(text) : QUrl::fromLocalFile(text));
        }
        for (const QByteArray &line : lines(QStringLiteral("urls")))
            result.append(QUrl(QString::fromUtf8(line)));
        return result;
    }

    void clear()
    {
        QFile::remove(dir.filePath(QStringLiteral("files")));
        QFile::remove(dir.filePath(QStringLiteral("urls")));
    }

private:
    QList<QByteArray> lines(const QString &name) const
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> result = file.readAll().split('\n');
        result.removeAll(QByteArray());
        return result;
    }

    QTemporaryDir dir;
};
