#include "platform/platform.h"

#include <QDateTime>

#include <windows.h>
#include <dbghelp.h>

namespace platform {
namespace {

QString s_folder;

LONG WINAPI unhandledExceptionFilter(EXCEPTION_POINTERS *pointers)
{
    writeCrashDump(pointers);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

bool installCrashHandler(const QString &folder)
{
    s_folder = folder;
    SetUnhandledExceptionFilter(unhandledExceptionFilter);
    return true;
}

bool writeCrashDump(void *exceptionPointers)
{
    const QString path = s_folder + QStringLiteral("/crash_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".dmp");
    HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;

    MINIDUMP_EXCEPTION_INFORMATION info{};
    info.ThreadId = GetCurrentThreadId();
    info.ExceptionPointers = static_cast<EXCEPTION_POINTERS *>(exceptionPointers);
    info.ClientPointers = FALSE;
    const auto type = MINIDUMP_TYPE(MiniDumpWithDataSegs | MiniDumpWithFullMemory | MiniDumpWithHandleData
                                    | MiniDumpWithUnloadedModules | MiniDumpWithThreadInfo);
    const BOOL ok = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, type,
                                      exceptionPointers ? &info : nullptr, nullptr, nullptr);
    CloseHandle(file);
    return ok != FALSE;
}

} // namespace platform
