#include "platform/instancecommand.h"

#include <QDebug>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

// A real-time signal: queued, never merged, and it carries the command.
int commandSignal()
{
    return SIGRTMIN + 5;
}

int g_pipe[2] = {-1, -1};

bool known(int value)
{
    return value >= int(InstanceCommand::Activate) && value <= int(InstanceCommand::Screenshot);
}

void onCommandSignal(int, siginfo_t *info, void *)
{
    const int saved = errno;
    // A bare kill (no value) carries no command and is dropped.
    const int value = info && info->si_code == SI_QUEUE ? info->si_value.sival_int : 0;
    if (known(value)) {
        const char byte = char(value);
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    }
    errno = saved;
}

// Whether the process handles the signal: its default action would end a
// copy of the program from before commands existed, recording or not.
bool catchesCommands(qint64 processId)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(processId));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        return ok && (mask >> (commandSignal() - 1)) & 1;
    }
    return false;
}

} // namespace

bool sendInstanceCommand(qint64 processId, quint64, InstanceCommand command)
{
    if (processId <= 0)
        return false;
    if (!catchesCommands(processId)) {
        qWarning() << "The running instance (process" << processId << ") takes no commands";
        return false;
    }
    sigval value{};
    value.sival_int = int(command);
    if (::sigqueue(pid_t(processId), commandSignal(), value) != 0) {
        qWarning() << "Cannot pass the command to process" << processId << strerror(errno);
        return false;
    }
    return true;
}

bool watchInstanceCommands(QObject *context, std::function<void(InstanceCommand)> handler)
{
    if (g_pipe[0] != -1)
        return false;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning() << "Cannot watch for commands of other starts:" << strerror(errno);
        return false;
    }
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
        char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1)
            handler(InstanceCommand(int(byte)));
    });
    struct sigaction action{};
    action.sa_sigaction = onCommandSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    if (::sigaction(commandSignal(), &action, nullptr) != 0) {
        qWarning() << "Cannot handle the command signal:" << strerror(errno);
        return false;
    }
    return true;
}

} // namespace platform
