#include "singleinstance.h"

#include "sclogger.h"
#include "platform/instancekey.h"
#include "platform/platform.h"
#include "platform/sharedmemory.h"

#include <QFile>

#include <cstring>

SingleInstanceGuard::KeyFolderScope::KeyFolderScope() : folder(platform::singleInstanceKeyFolder())
{
    if (folder.isEmpty())
        return;
    hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder));
}

SingleInstanceGuard::KeyFolderScope::~KeyFolderScope()
{
    if (folder.isEmpty())
        return;
    if (hadTemp)
        qputenv("TMPDIR", savedTemp);
    else
        qunsetenv("TMPDIR");
}

SingleInstanceGuard::SingleInstanceGuard(const QString &key)
{
    // Qt names the block and its lock after files in the temporary folder,
    // read when the key is set and when the block is attached or created.
    KeyFolderScope scope;
    memory.setKey(key);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

SingleInstanceGuard::Block SingleInstanceGuard::read()
{
    Block block{};
    memory.lock();
    std::memcpy(&block, memory.constData(), sizeof block);
    memory.unlock();
    return block;
}

void SingleInstanceGuard::write(const Block &block)
{
    memory.lock();
    std::memcpy(memory.data(), &block, sizeof block);
    memory.unlock();
}

SingleInstanceGuard::Result SingleInstanceGuard::acquire(std::optional<platform::InstanceCommand> command)
{
    SCLogger *log = SCLogger::instance();
    const qint64 self = platform::currentProcessId();
    KeyFolderScope scope;

    // Twice: a start that races with ours may create the block between our
    // attach and our create; then it is there to attach to.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (memory.attach(QSharedMemory::ReadWrite) && memory.size() >= qsizetype(sizeof(Block))) {
            const Block block = read();
            // On Unix the block outlives a process that crashed or was killed; a
            // block whose owner is gone, or whose window is now someone else's, is
            // taken over instead of handing over to it.
            const bool stale = !platform::isProcessAlive(block.processId)
                || (block.windowHandle != 0
                    && !platform::windowBelongsToProcess(block.windowHandle, block.processId));
            if (stale) {
                log->warning(
                    QStringLiteral("Taking over a stale single-instance block of process %1").arg(block.processId));
                write({0, self});
                // A killed run leaves the capture's shared memory behind (8 MB each time).
                const int removed = platform::removeSharedMemoryOf(block.processId);
                if (removed > 0)
                    log->info(QStringLiteral("Removed %1 shared-memory segment(s) left by process %2")
                                  .arg(removed)
                                  .arg(block.processId));
                return Result::Owner;
            }
            memory.detach();
            if (command) {
                if (platform::sendInstanceCommand(block.processId, block.windowHandle, *command)) {
                    log->info(QStringLiteral("Passed the command to the running instance (process %1)")
                                  .arg(block.processId));
                    return Result::HandedOver;
                }
                log->error(QStringLiteral("The command could not be passed to the running instance"));
                return Result::InvalidWindow;
            }
            if (platform::activateInstanceWindow(block.windowHandle))
                return Result::HandedOver;
            // Where no program may bring another's window forward (Wayland),
            // the running instance is asked to do it itself.
            if (block.windowHandle != 0
                && platform::sendInstanceCommand(block.processId, block.windowHandle,
                                                 platform::InstanceCommand::Activate))
                return Result::HandedOver;
            log->error(QStringLiteral("Stored window handle is invalid"));
            return Result::InvalidWindow;
        }
        if (memory.isAttached())
            memory.detach();

        if (memory.create(sizeof(Block), QSharedMemory::ReadWrite)) {
            // The process id goes in at once, so a start that races with ours sees
            // a live owner without a window rather than a stale block.
            write({0, self});
            log->info(QStringLiteral("Created shared memory for single instance"));
            return Result::Owner;
        }
        if (memory.error() != QSharedMemory::AlreadyExists)
            break;
    }
    log->error(QStringLiteral("Unable to create shared memory: %1").arg(memory.errorString()));
    return Result::Unguarded;
}

bool SingleInstanceGuard::store(quint64 windowHandle, qint64 processId)
{
    if (!memory.isAttached())
        return false;
    write({windowHandle, processId});
    return true;
}

void SingleInstanceGuard::release()
{
    if (memory.isAttached())
        memory.detach();
}

bool SingleInstanceGuard::isAttached() const
{
    return memory.isAttached();
}
