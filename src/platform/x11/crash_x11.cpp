#include "platform/platform.h"

#include <QByteArray>

#include <cerrno>
#include <new>

#include <csignal>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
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

// Every thread needs an alternate stack of its own: a stack overflow on an
// engine thread otherwise finds no stack to run the handler on and dies
// without a dump. Threads are given one as they start (see pthread_create below).
constexpr std::size_t kThreadAltStack = 64 * 1024;
volatile sig_atomic_t s_installed = 0;

struct ThreadStart
{
    void *(*routine)(void *);
    void *argument;
};

void releaseAltStack(void *memory)
{
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(memory, kThreadAltStack);
}

void *startWithAltStack(void *data)
{
    const ThreadStart start = *static_cast<ThreadStart *>(data);
    delete static_cast<ThreadStart *>(data);
    void *memory = mmap(nullptr, kThreadAltStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return start.routine(start.argument);
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kThreadAltStack;
    sigaltstack(&stack, nullptr);
    void *result = nullptr;
    pthread_cleanup_push(releaseAltStack, memory); // also at pthread_exit and cancellation
    result = start.routine(start.argument);
    pthread_cleanup_pop(1);
    return result;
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
    s_installed = 1;
    return ok;
}

bool writeCrashDump(void *exceptionPointers)
{
    const auto *info = static_cast<const siginfo_t *>(exceptionPointers);
    return writeDump(info ? info->si_signo : 0, info, nullptr);
}

} // namespace platform

// Threads of every library (the engine's, Qt's, the standard library's) start
// here, as the program's own definition comes before the C library's.
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*routine)(void *),
                              void *argument)
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!create)
        return EAGAIN;
    if (!platform::s_installed)
        return create(thread, attributes, routine, argument);
    auto *start = new (std::nothrow) platform::ThreadStart{routine, argument};
    if (!start)
        return create(thread, attributes, routine, argument);
    const int result = create(thread, attributes, platform::startWithAltStack, start);
    if (result != 0)
        delete start;
    return result;
}
