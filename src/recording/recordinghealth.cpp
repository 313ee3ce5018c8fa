#include "recordinghealth.h"

#include "app/sclogger.h"

#include <algorithm>
#include <cmath>

namespace {

unsigned bit(RecordingHealth::Issue issue)
{
    return 1u << unsigned(issue);
}

constexpr RecordingHealth::Issue kAll[] = {RecordingHealth::Issue::SilentMicrophone,
                                           RecordingHealth::Issue::LateFrames,
                                           RecordingHealth::Issue::LowDiskSpace};

} // namespace

RecordingHealth::RecordingHealth(QObject *parent) : QObject(parent) {}

void RecordingHealth::start(qint64 nowMs)
{
    stop();
    m_active = true;
    m_startedAt = nowMs;
    m_lateHistory.emplace_back(nowMs, 0);
}

void RecordingHealth::stop()
{
    for (const Issue issue : kAll)
        set(issue, false);
    m_active = false;
    m_silentSince.reset();
    m_lateHistory.clear();
    m_late = 0;
    m_sizeHistory.clear();
    m_diskLeft.reset();
}

void RecordingHealth::microphoneLevel(bool on, float peakDb, qint64 nowMs)
{
    if (!m_active)
        return;
    // NaN comes from a meter with nothing measured yet: no sound either.
    const bool silent = on && (std::isnan(peakDb) || peakDb < kSilenceDb);
    if (!silent) {
        m_silentSince.reset();
        set(Issue::SilentMicrophone, false);
        return;
    }
    if (!m_silentSince)
        m_silentSince = nowMs;
    if (nowMs - *m_silentSince >= kSilenceMs)
        set(Issue::SilentMicrophone, true);
}

void RecordingHealth::lateFrames(uint64_t count, qint64 nowMs)
{
    if (!m_active)
        return;
    m_late = count;
    if (nowMs - m_startedAt < kLateGraceMs) {
        m_lateHistory = {{nowMs, count}};
        return;
    }
    m_lateHistory.emplace_back(nowMs, count);
    // The front stays the last sample at or before the window's start: what
    // was late before the window.
    while (m_lateHistory.size() >= 2 && m_lateHistory[1].first <= nowMs - kLateWindowMs)
        m_lateHistory.pop_front();
    const uint64_t before = m_lateHistory.front().second;
    const uint64_t recent = count > before ? count - before : 0;
    // A single late frame now and then is the scheduler; a run of them is a
    // machine that cannot keep up. Once shown, it stays while any come.
    set(Issue::LateFrames, has(Issue::LateFrames) ? recent > 0 : recent >= kLateFrames);
}

void RecordingHealth::diskSpace(qint64 fileBytes, qint64 freeBytes, qint64 nowMs)
{
    if (!m_active || fileBytes < 0 || freeBytes < 0)
        return;
    m_sizeHistory.emplace_back(nowMs, fileBytes);
    while (m_sizeHistory.size() >= 2 && m_sizeHistory[1].first <= nowMs - kRateWindowMs)
        m_sizeHistory.pop_front();
    const qint64 spanMs = nowMs - m_sizeHistory.front().first;
    const qint64 grown = fileBytes - m_sizeHistory.front().second;
    // Under two seconds the rate is one fragment's write; a file that does not
    // grow (nothing written, or written over) uses no more space.
    if (spanMs < 2000 || grown <= 0) {
        m_diskLeft.reset();
        set(Issue::LowDiskSpace, false);
        return;
    }
    const double bytesPerSecond = double(grown) * 1000.0 / double(spanMs);
    m_diskLeft = qint64(double(freeBytes) / bytesPerSecond);
    set(Issue::LowDiskSpace, *m_diskLeft < kLowDiskSeconds);
}

bool RecordingHealth::has(Issue issue) const
{
    return (m_issues & bit(issue)) != 0;
}

QList<RecordingHealth::Issue> RecordingHealth::issues() const
{
    QList<Issue> list;
    for (const Issue issue : kAll)
        if (has(issue))
            list << issue;
    return list;
}

QStringList RecordingHealth::reasons() const
{
    QStringList lines;
    if (has(Issue::SilentMicrophone))
        lines << tr("The microphone is on but has been silent for 10 seconds.");
    if (has(Issue::LateFrames))
        lines << tr("%1 frames were repeated or dropped: the computer cannot keep up.").arg(m_late);
    if (has(Issue::LowDiskSpace)) {
        const qint64 minutes = std::max<qint64>(1, (m_diskLeft.value_or(0) + 59) / 60);
        lines << tr("The save folder's disk is nearly full: about %1 min of recording left.").arg(minutes);
    }
    return lines;
}

QString RecordingHealth::logName(Issue issue)
{
    switch (issue) {
    case Issue::SilentMicrophone:
        return QStringLiteral("the microphone is silent");
    case Issue::LateFrames:
        return QStringLiteral("frames are repeated or dropped");
    case Issue::LowDiskSpace:
        return QStringLiteral("the disk is filling up");
    }
    return {};
}

void RecordingHealth::set(Issue issue, bool on)
{
    if (has(issue) != on) {
        m_issues ^= bit(issue);
        QString detail;
        if (issue == Issue::LateFrames)
            detail = QStringLiteral(" (%1 frames so far)").arg(m_late);
        else if (issue == Issue::LowDiskSpace && m_diskLeft)
            detail = QStringLiteral(" (%1 s left at the current rate)").arg(*m_diskLeft);
        if (on)
            SCLogger::instance()->warning(QStringLiteral("Recording warning: %1%2").arg(logName(issue), detail));
        else
            SCLogger::instance()->info(QStringLiteral("Recording warning gone: %1%2").arg(logName(issue), detail));
    }
    const QStringList now = reasons();
    if (now != m_lastReasons) {
        m_lastReasons = now;
        Q_EMIT changed();
    }
}
