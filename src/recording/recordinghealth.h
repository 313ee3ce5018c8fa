#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

// What can go wrong with a recording while it runs, told from what the
// recording controller feeds in: the microphone's level, the count of frames
// that came late (repeated or dropped), and the file's size against the free
// space of its disk. Times are milliseconds of one steady clock, given by the
// caller, so a table of cases can run without waiting.
class RecordingHealth : public QObject
{
    Q_OBJECT

public:
    enum class Issue { SilentMicrophone, LateFrames, LowDiskSpace };

    // Below this peak the microphone counts as silent: a muted or dead input
    // gives -inf, the noise floor of a working one lies well above.
    static constexpr float kSilenceDb = -70.0f;
    static constexpr qint64 kSilenceMs = 10'000;
    // Frames late within this window raise (at kLateFrames) and keep the warning.
    static constexpr qint64 kLateWindowMs = 5'000;
    static constexpr uint64_t kLateFrames = 3;
    // The first seconds are not counted: the engine's first frames come late
    // as its encoder and capture start (4 of them at 800 x 600, measured).
    static constexpr qint64 kLateGraceMs = 2'000;
    // The write rate is the file's growth over this window.
    static constexpr qint64 kRateWindowMs = 10'000;
    static constexpr qint64 kLowDiskSeconds = 600;

    explicit RecordingHealth(QObject *parent = nullptr);

    // A new recording: no warning, no history.
    void start(qint64 nowMs);
    // The recording ended: every warning goes (and is logged as gone).
    void stop();

    // The microphone's loudest channel peak in dB; `on` whether it is recorded.
    void microphoneLevel(bool on, float peakDb, qint64 nowMs);
    // The number of frames repeated or dropped since the recording started.
    void lateFrames(uint64_t count, qint64 nowMs);
    // The size of the file being written and the free space of its disk
    // (negative when it cannot be told).
    void diskSpace(qint64 fileBytes, qint64 freeBytes, qint64 nowMs);

    bool has(Issue issue) const;
    QList<Issue> issues() const;
    // One line per warning, in the order of Issue.
    QStringList reasons() const;
    uint64_t lateFrameCount() const { return m_late; }
    // The estimated time left on the disk, when the rate is known.
    std::optional<qint64> secondsOfDiskLeft() const { return m_diskLeft; }

Q_SIGNALS:
    // A warning appeared or went, or its text changed.
    void changed();

private:
    void set(Issue issue, bool on);
    static QString logName(Issue issue);

    bool m_active = false;
    qint64 m_startedAt = 0;
    unsigned m_issues = 0;
    std::optional<qint64> m_silentSince;
    std::deque<std::pair<qint64, uint64_t>> m_lateHistory;
    uint64_t m_late = 0;
    std::deque<std::pair<qint64, qint64>> m_sizeHistory;
    std::optional<qint64> m_diskLeft;
    QStringList m_lastReasons;
};
