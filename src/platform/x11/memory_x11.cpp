#include "platform/platform.h"

#include <QDebug>

#include <malloc.h>

namespace platform {

void prepareAllocator()
{
    // glibc (2.36) gives a thread that finds the arenas busy an arena of its
    // own, up to eight per core, and a recording starts a few dozen threads:
    // their leftovers, spread over many arenas, kept 1 to 3 MiB a recording
    // resident even with the trim below (bench/memory.sh, 15 cores); with two
    // arenas -1.0 to 1.3, at the same CPU (bench/recording.sh). glibc fixes
    // the limit once a thread has made a second arena (set when the engine
    // started, it changed nothing), hence before any thread; one the user
    // set stays.
#ifdef __GLIBC__
    if (qEnvironmentVariableIsEmpty("MALLOC_ARENA_MAX") && !mallopt(M_ARENA_MAX, 2))
        qWarning() << "The allocator's arena limit could not be set";
#endif
}

void releaseFreedMemory()
{
    // glibc keeps what a recording's threads freed, in pieces it does not
    // return by itself: over twelve short recordings through the interface the
    // RSS grew 4.8 to 6.6 MiB a recording (MP4) and 10 to 12.7 (MP3); with
    // this call after each, 1.4 to 1.9 and 0.5 to 2.2 (bench/memory.sh).
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace platform
