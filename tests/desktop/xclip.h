#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QTimer>

// One target of the clipboard as another program reads it (xclip). This
// process has to answer the X server's requests meanwhile, so a real event
// loop runs until xclip ends: a large picture comes in many pieces.
inline QByteArray clipboardTarget(const QString &target, int timeoutMs = 20000)
{
    QProcess xclip;
    QEventLoop loop;
    QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&xclip, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    xclip.start("xclip", {"-selection", "clipboard", "-t", target, "-o"});
    loop.exec();
    if (xclip.state() != QProcess::NotRunning) {
        xclip.kill();
        xclip.waitForFinished(2000);
        return {};
    }
    return xclip.exitStatus() == QProcess::NormalExit && xclip.exitCode() == 0 ? xclip.readAllStandardOutput()
                                                                               : QByteArray();
}
