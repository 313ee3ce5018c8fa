#include "platform/files.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The Linux rule: a name is never a path; anything else the kernel stores is
// fine, including what Windows refuses. The Windows rule is checked by the
// Win32 core test (tst_win32core).
class TestFileName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "take one" << true;
        QTest::newRow("device name elsewhere") << "NUL.mp4" << true;
        QTest::newRow("trailing dot") << "name." << true;
        QTest::newRow("hidden") << ".hidden" << true;
        QTest::newRow("colon") << "a:b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("parent path") << "../escape" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("control") << "tab\there" << false;
    }

    void rule()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(platform::isValidFileName(name), valid);
        if (!valid)
            return;
        // An accepted name is a file of exactly that name in the folder.
        QTemporaryDir folder;
        QFile file(folder.filePath(name + ".mp4"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name + ".mp4"});
    }

    void ruleIsWorded() { QVERIFY(platform::fileNameRule().contains("/\\")); }
};

NORVEL_TEST_MAIN(TestFileName, QCoreApplication)
#include "tst_filename.moc"
