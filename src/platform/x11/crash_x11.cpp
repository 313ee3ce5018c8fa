#include "platform/platform.h"

#include <QByteArray>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

// Everything the signal handler touches is prepared at install time; the
// handler itself only uses async-signal-safe calls on fixed buffers.
namespace platform {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kPathMax = 4096;

char s_folder[kPathMax];
long s_utcOffsetSeconds = 0; // local time without localtime() inside the handler
volatile sig_atomic_t s_handling = 0;
alignas(16) char s_altStack[64 * 1024];

class Writer
{
public:
    explicit Writer(int fd) : m_fd(fd) {}
    Writer &text(const char *s)
    {
        write(s, std::strlen(s));
        return *this;
    }
    Writer &number(unsigned long long value, int base = 10, int width = 0)
    {
        char digits[32];
        int n = 0;
        do {
            const int d = int(value % unsigned(base));
            digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
            value /= unsigned(base);
        } while (value && n < 30);
        while (n < width && n < 30)
            digits[n++] = '0';
        char out[32];
        for (int i = 0; i < n; ++i)
            out[i] = digits[n - 1 - i];
        write(out, std::size_t(n));
        return *this;
    }
    Writer &hex(unsigned long long value) { return text("0x").number(value, 16); }
    void write(const char *data, std::size_t size)
    {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size);
            if (written <= 0)
                return;
            data += written;
            size -= std::size_t(written);
        }
    }

private:
    int m_fd;
};

// Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
void civilFromDays(long long z, int &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(yoe) + int(era * 400) + (m <= 2);
}

// folder + "/crash_yyyy-MM-dd_HH-mm-ss.dmp"
void composePath(char *out, std::size_t size)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long local = now.tv_sec + s_utcOffsetSeconds;
    long long days = local / 86400;
    long long secs = local % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    int y;
    unsigned mo, d;
    civilFromDays(days, y, mo, d);
    const unsigned values[] = {unsigned(y), mo, d, unsigned(secs / 3600), unsigned(secs / 60 % 60),
                               unsigned(secs % 60)};
    const char *separators[] = {"-", "-", "_", "-", "-", ".dmp"};
    const int widths[] = {4, 2, 2, 2, 2, 2};

    std::size_t n = 0;
    auto append = [&](const char *s) {
        while (*s && n + 1 < size)
            out[n++] = *s++;
    };
    append(s_folder);
    append("/crash_");
    for (int i = 0; i < 6; ++i) {
        char digits[8];
        unsigned v = values[i];
        for (int k = widths[i] - 1; k >= 0; --k) {
            digits[k] = char('0' + v % 10);
            v /= 10;
        }
        digits[widths[i]] = '\0';
        append(digits);
        append(separators[i]);
    }
    out[n] = '\0';
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void copyFile(const char *path, Writer &out)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.write(buffer, std::size_t(n));
    ::close(fd);
}

bool writeDump(int sig, const siginfo_t *info, const void *context)
{
    char path[kPathMax + 64];
    composePath(path, sizeof path);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    Writer out(fd);
    out.text("Norvel crash dump\n");
    out.text("signal: ").text(signalName(sig)).text(" (").number(unsigned(sig)).text(")\n");
    if (info) {
        out.text("code: ").number(unsigned(info->si_code)).text("\n");
        out.text("fault address: ").hex(reinterpret_cast<uintptr_t>(info->si_addr)).text("\n");
    }
    out.text("process: ").number(unsigned(::getpid())).text("\n");
    out.text("thread: ").number(unsigned(::syscall(SYS_gettid))).text("\n");
#if defined(__x86_64__)
    if (context) {
        const auto *uc = static_cast<const ucontext_t *>(context);
        out.text("instruction pointer: ").hex(uint64_t(uc->uc_mcontext.gregs[REG_RIP])).text("\n");
        out.text("stack pointer: ").hex(uint64_t(uc->uc_mcontext.gregs[REG_RSP])).text("\n");
    }
#else
    (void)context;
#endif
    out.text("\nbacktrace:\n");
    void *frames[128];
    const int count = backtrace(frames, 128);
    backtrace_symbols_fd(frames, count, fd);
    out.text("\nmemory map:\n");
    copyFile("/proc/self/maps", out);
    ::close(fd);
    return true;
}

void onFatalSignal(int sig, siginfo_t *info, void *context)
{
    // A second fault while writing falls straight through to the default action.
    if (!s_handling) {
        s_handling = 1;
        writeDump(sig, info, context);
    }
    // SA_RESETHAND restored the default action: let the system end the process
    // as it would have without us (core dump, exit status).
    ::raise(sig);
}

} // namespace

bool installCrashHandler(const QString &folder)
{
    const QByteArray local = folder.toLocal8Bit();
    if (local.isEmpty() || std::size_t(local.size()) >= kPathMax)
        return false;
    std::memcpy(s_folder, local.constData(), std::size_t(local.size()) + 1);

    tzset();
    const time_t now = time(nullptr);
    tm localTm{};
    localtime_r(&now, &localTm);
    s_utcOffsetSeconds = localTm.tm_gmtoff;

    // backtrace() loads libgcc on its first call, which is not safe in a handler.
    void *warmUp[1];
    backtrace(warmUp, 1);

    stack_t stack{};
    stack.ss_sp = s_altStack;
    stack.ss_size = sizeof s_altStack;
    if (sigaltstack(&stack, nullptr) != 0)
        return false;

    struct sigaction action{};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (int sig : kFatalSignals)
        ok = sigaction(sig, &action, nullptr) == 0 && ok;
    return ok;
}

bool writeCrashDump(void *exceptionPointers)
{
    const auto *info = static_cast<const siginfo_t *>(exceptionPointers);
    return writeDump(info ? info->si_signo : 0, info, nullptr);
}

} // namespace platform
