#include "platform/win/win32core.h"

#include <dbghelp.h>

#include <cwchar>

namespace platform::win32 {
namespace {

constexpr auto kDumpType = MINIDUMP_TYPE(MiniDumpWithDataSegs | MiniDumpWithFullMemory | MiniDumpWithHandleData
                                         | MiniDumpWithUnloadedModules | MiniDumpWithThreadInfo);
static_assert(kDumpType == 0x1027);
static_assert(EXCEPTION_CONTINUE_SEARCH == 0);

// Long paths hold up to 32767 characters; the name adds 29.
constexpr std::size_t kMaxPath = 32768;
wchar_t s_folder[kMaxPath];
// Written by one crashing thread at a time (s_writing).
wchar_t s_dumpPath[kMaxPath + 32];
volatile LONG s_writing = 0;

LONG WINAPI unhandledExceptionFilter(EXCEPTION_POINTERS *pointers)
{
    writeCrashDump(pointers);
    return EXCEPTION_CONTINUE_SEARCH; // the system's own handling goes on
}

wchar_t *appendNumber(wchar_t *at, unsigned value, int digits)
{
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        at[i] = wchar_t(L'0' + value % 10);
    return at + digits;
}

} // namespace

bool installCrashFilter(const wchar_t *folder)
{
    const std::size_t length = std::wcslen(folder);
    if (length == 0 || length >= kMaxPath)
        return false;
    for (std::size_t i = 0; i <= length; ++i)
        s_folder[i] = folder[i];
    SetUnhandledExceptionFilter(unhandledExceptionFilter);
    return true;
}

std::size_t formatCrashDumpPath(wchar_t *out, std::size_t capacity, const wchar_t *folder, const SYSTEMTIME &time)
{
    constexpr wchar_t prefix[] = L"\\crash_";
    constexpr wchar_t suffix[] = L".dmp";
    constexpr std::size_t stamp = 19; // yyyy-MM-dd_HH-mm-ss
    const std::size_t folderLength = std::wcslen(folder);
    const std::size_t length = folderLength + (sizeof prefix / sizeof *prefix - 1) + stamp
        + (sizeof suffix / sizeof *suffix - 1);
    if (capacity == 0)
        return 0;
    if (length >= capacity) {
        out[0] = L'\0';
        return 0;
    }
    wchar_t *at = out;
    for (std::size_t i = 0; i < folderLength; ++i)
        *at++ = folder[i];
    for (const wchar_t *c = prefix; *c; ++c)
        *at++ = *c;
    at = appendNumber(at, time.wYear, 4);
    *at++ = L'-';
    at = appendNumber(at, time.wMonth, 2);
    *at++ = L'-';
    at = appendNumber(at, time.wDay, 2);
    *at++ = L'_';
    at = appendNumber(at, time.wHour, 2);
    *at++ = L'-';
    at = appendNumber(at, time.wMinute, 2);
    *at++ = L'-';
    at = appendNumber(at, time.wSecond, 2);
    for (const wchar_t *c = suffix; *c; ++c)
        *at++ = *c;
    *at = L'\0';
    return length;
}

bool writeCrashDump(EXCEPTION_POINTERS *exception)
{
    // While one thread writes its dump, another one crashing leaves it alone.
    if (s_folder[0] == L'\0' || InterlockedCompareExchange(&s_writing, 1, 0) != 0)
        return false;
    SYSTEMTIME now;
    GetLocalTime(&now);
    bool ok = false;
    if (formatCrashDumpPath(s_dumpPath, sizeof s_dumpPath / sizeof *s_dumpPath, s_folder, now) != 0) {
        HANDLE file = CreateFileW(s_dumpPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            MINIDUMP_EXCEPTION_INFORMATION info{};
            info.ThreadId = GetCurrentThreadId();
            info.ExceptionPointers = exception;
            info.ClientPointers = FALSE;
            ok = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, kDumpType,
                                   exception ? &info : nullptr, nullptr, nullptr)
                != FALSE;
            CloseHandle(file);
        }
    }
    InterlockedExchange(&s_writing, 0);
    return ok;
}

} // namespace platform::win32
