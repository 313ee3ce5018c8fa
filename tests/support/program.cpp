#include "program.h"

#include "testenv.h"

namespace testenv {

Program::Program(const QProcessEnvironment &environment, const QStringList &arguments)
{
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(norvelExecutable(), arguments);
    started = program.waitForStarted();
    if (!started)
        qWarning() << "the program did not start:" << program.errorString();
}

Program::~Program()
{
    if (program.state() == QProcess::NotRunning)
        return;
    // A test that failed half-way leaves no program behind.
    program.kill();
    program.waitForFinished(10000);
}

const QString &Program::output()
{
    gathered += QString::fromUtf8(program.readAll());
    return gathered;
}

bool Program::waitUntilSaid(const QString &text, int timeoutMs)
{
    return started && waitUntil([&] { return said(text); }, timeoutMs);
}

bool Program::waitForEngine(int timeoutMs)
{
    return waitUntilSaid(QStringLiteral("OBS initialized successfully"), timeoutMs);
}

} // namespace testenv
