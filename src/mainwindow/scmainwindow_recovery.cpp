// What the last run left behind. Recordings the program did not live to
// finish (a crash, a kill, a power cut) are found at the next start, repaired
// away from the GUI thread and entered in the library, and the user is told
// what was kept; so is a damaged settings or library file.
#include "scmainwindow.h"

#include "app/sclogger.h"
#include "app/settings.h"
#include "engine/recovery.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

void SCMainWindow::RecoveryThreadDeleter::operator()(QThread *thread) const
{
    thread->wait(); // a repair is never cut off halfway by the program's own exit
    delete thread;
}

void SCMainWindow::recoverUnfinishedRecordings()
{
    const QString folder = recovery::journalFolder();
    const QList<recovery::Recording> found = recovery::unfinished(folder);
    if (found.isEmpty() || recoveryThread)
        return;
    SCLogger::instance()->warning(QStringLiteral("Found %1 recording(s) that were cut off").arg(found.size()));
    auto outcomes = std::make_shared<QList<recovery::Outcome>>();
    recoveryThread.reset(QThread::create([found, folder, outcomes] {
        for (const recovery::Recording &recording : found) {
            outcomes->append(recovery::repair(recording));
            recovery::end(folder, recording.target);
        }
    }));
    connect(recoveryThread.get(), &QThread::finished, this, [this, outcomes] { onRecordingsRecovered(*outcomes); });
    recoveryThread->start();
}

void SCMainWindow::onRecordingsRecovered(const QList<recovery::Outcome> &outcomes)
{
    SCLogger *log = SCLogger::instance();
    QStringList kept, lost;
    for (const recovery::Outcome &outcome : outcomes) {
        const QString type = options::isAudioOnlyFormat(outcome.format) ? QStringLiteral("audio") : QStringLiteral("video");
        if (outcome.seconds > 0) {
            log->info(QStringLiteral("Recovered %1 (%2 s)").arg(outcome.target).arg(outcome.seconds, 0, 'f', 1));
            if (!outcome.error.isEmpty())
                log->warning(QStringLiteral("Repairing %1: %2").arg(outcome.target, outcome.error));
            if (!fileManager->contains(outcome.target))
                fileManager->addFile(outcome.target, type);
            kept << QStringLiteral("%1 (%2 s)").arg(outcome.target).arg(outcome.seconds, 0, 'f', 1);
        } else {
            // The repair changes nothing until it has succeeded: what is on disk stays as it was.
            log->warning(QStringLiteral("Could not recover %1: %2").arg(outcome.target, outcome.error));
            if (!QFileInfo::exists(outcome.target))
                fileManager->forgetFile(outcome.target);
            lost << outcome.target;
        }
    }
    QString text = QStringLiteral("Norvel ended while it was recording.");
    if (!kept.isEmpty())
        text += QStringLiteral("\n\nWhat had been recorded was repaired and is in the library:\n") + kept.join('\n');
    if (!lost.isEmpty())
        text += QStringLiteral("\n\n") + tr("These could not be repaired and were left as they were:")
            + QLatin1Char('\n') + lost.join('\n');
    log->info(QStringLiteral("Recovery finished"));
    if (!kept.isEmpty())
        showLibraryAfterRecording();
    QMessageBox box(QMessageBox::Information, QStringLiteral("Recovered recordings"), text, QMessageBox::Ok, this);
    box.setStyleSheet(messageBoxStyleSheet());
    box.exec();
}

void SCMainWindow::tellAboutDamagedFiles()
{
    const QString library = fileManager->damagedFileKeptAside();
    if (library.isEmpty() && damagedSettingsCopy.isEmpty())
        return;
    QStringList parts;
    if (!damagedSettingsCopy.isEmpty()) {
        parts << tr("Your settings could not be read in full. The file was kept as it was in:") + QLatin1Char('\n')
                + QDir::toNativeSeparators(damagedSettingsCopy) + QStringLiteral("\n\n")
                + tr("What could not be read is back at its default.");
    }
    if (!library.isEmpty()) {
        SCLogger::instance()->warning(QStringLiteral("The library file was damaged; kept as %1").arg(library));
        parts << tr("The list of your recordings and screenshots could not be read. What it held was kept as it "
                    "was in:")
                + QLatin1Char('\n') + QDir::toNativeSeparators(library) + QStringLiteral("\n\n")
                + tr("Your files themselves are untouched.");
    }
    damagedSettingsCopy.clear();
    QMessageBox box(QMessageBox::Warning, tr("Warning"), parts.join(QStringLiteral("\n\n")), QMessageBox::Ok, this);
    box.setStyleSheet(messageBoxStyleSheet());
    box.exec();
}
