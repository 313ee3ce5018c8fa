#include "platform/files.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A file this process writes while its folder is removed: held from the open
// descriptor and written back whole, never over another file of that name.
class TestRemovedFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void aRemovedFileIsWrittenBackWhole()
    {
        const QString folder = dir.filePath("save/Norvel");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/take.mp4";
        QFile writer(path);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        const QByteArray first(3 << 20, 'a');
        QCOMPARE(writer.write(first), qint64(first.size()));
        writer.flush();
        QVERIFY(QDir(dir.filePath("save")).removeRecursively());

        platform::RemovedFileHold hold;
        QString why;
        QVERIFY2(hold.take(path, &why), qPrintable(why));
        QVERIFY(hold.isHeld());
        // The writer goes on to its end and closes the file: the hold keeps it.
        const QByteArray rest("the end");
        QCOMPARE(writer.write(rest), qint64(rest.size()));
        writer.close();

        QCOMPARE(hold.writeBack(path), QString());
        QCOMPARE(read(path), first + rest);
    }

    void aFileInPlaceOrNotOpenIsNotHeld()
    {
        const QString path = dir.filePath("inplace.mp4");
        QFile writer(path);
        QVERIFY(writer.open(QIODevice::WriteOnly) && writer.write("x") == 1);
        platform::RemovedFileHold hold;
        QString why;
        QVERIFY(!hold.take(path, &why));
        QVERIFY2(why.contains("still in place"), qPrintable(why));
        QVERIFY(!hold.isHeld());
        QVERIFY(!hold.take(dir.filePath("never-opened.mp4"), &why));
        QVERIFY(!hold.writeBack(dir.filePath("never-opened.mp4")).isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("never-opened.mp4")));
    }

    void aFileThatTookTheNameIsNotOverwritten()
    {
        const QString folder = dir.filePath("again");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/take.flac";
        QFile writer(path);
        QVERIFY(writer.open(QIODevice::WriteOnly) && writer.write("recorded") == 8);
        writer.flush();
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkpath(folder));
        QFile other(path);
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("someone else's") > 0);
        other.close();

        platform::RemovedFileHold hold;
        QString why;
        QVERIFY2(hold.take(path, &why), qPrintable(why)); // the removed one, not the new one
        writer.close();
        QVERIFY(hold.writeBack(path).contains("another file"));
        QCOMPARE(read(path), QByteArray("someone else's"));
    }
};

NORVEL_TEST_MAIN(TestRemovedFile, QCoreApplication)
#include "tst_removedfile.moc"
