#pragma once

#include "platform/instancecommand.h"

#include <QSharedMemory>

#include <optional>

// The 16-byte block that tells a second start which window to hand over to:
// native window handle (8 bytes), then process id (8 bytes), native byte order.
class SingleInstanceGuard
{
public:
    enum class Result {
        Owner,         // this process holds the block
        Unguarded,     // the block could not be created; run without protection
        HandedOver,    // another instance was brought forward; exit with 0
        InvalidWindow, // another instance runs but has no window yet; exit with 0
    };

    static inline const QString kKey = QStringLiteral("ZantaroNorvelSingleInstance");

    explicit SingleInstanceGuard(const QString &key = kKey);
    ~SingleInstanceGuard();

    // With a command, a running instance is given it instead of being
    // brought forward.
    Result acquire(std::optional<platform::InstanceCommand> command = std::nullopt);
    // Writes the main window's handle and this process's id into the block.
    bool store(quint64 windowHandle, qint64 processId);
    void release();
    bool isAttached() const;

    // Points Qt's key files at the user's own folder while it lives (TMPDIR
    // on Unix), so that every start of one user meets the same block.
    class KeyFolderScope
    {
    public:
        KeyFolderScope();
        ~KeyFolderScope();
        KeyFolderScope(const KeyFolderScope &) = delete;
        KeyFolderScope &operator=(const KeyFolderScope &) = delete;

    private:
        QString folder;
        QByteArray savedTemp;
        bool hadTemp = false;
    };

private:
    struct Block
    {
        quint64 windowHandle;
        qint64 processId;
    };
    static_assert(sizeof(Block) == 16);

    Block read();
    void write(const Block &block);

    QSharedMemory memory;
};
