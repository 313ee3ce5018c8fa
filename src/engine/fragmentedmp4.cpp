#include "fragmentedmp4.h"

#include "platform/files.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

namespace fragmentedmp4 {

namespace {

struct Box
{
    qint64 at = 0;     // of its header
    qint64 size = 0;   // header included
    int header = 8;    // 8, or 16 with a 64-bit size
    QByteArray type;
    qint64 end() const { return at + size; }
};

// The boxes one after another in data[from, to); false when one does not fit.
bool childBoxes(const QByteArray &data, qint64 from, qint64 to, std::vector<Box> *boxes)
{
    while (from + 8 <= to) {
        const auto *p = reinterpret_cast<const uchar *>(data.constData() + from);
        Box box;
        box.at = from;
        box.size = qFromBigEndian<quint32>(p);
        box.type = data.mid(from + 4, 4);
        if (box.size == 1) {
            if (from + 16 > to)
                return false;
            box.size = qint64(qFromBigEndian<quint64>(p + 8));
            box.header = 16;
        } else if (box.size == 0) {
            box.size = to - from;
        }
        if (box.size < box.header || box.size > to - from)
            return false;
        boxes->push_back(box);
        from += box.size;
    }
    return from == to;
}

// Reads big-endian fields of a box's payload; a read past its end sets bad.
struct Reader
{
    const QByteArray &data;
    qint64 pos;
    qint64 end;
    bool bad = false;

    template<typename T>
    T take()
    {
        if (pos + qint64(sizeof(T)) > end) {
            bad = true;
            pos = end;
            return 0;
        }
        const T value = qFromBigEndian<T>(data.constData() + pos);
        pos += qint64(sizeof(T));
        return value;
    }
};

class Writer
{
public:
    QByteArray bytes;
    void u8(quint8 v) { bytes.append(char(v)); }
    void u32(quint32 v)
    {
        char b[4];
        qToBigEndian(v, b);
        bytes.append(b, 4);
    }
    void u64(quint64 v)
    {
        char b[8];
        qToBigEndian(v, b);
        bytes.append(b, 8);
    }
    // Starts a box; end() writes its size.
    qint64 begin(const char *type)
    {
        const qint64 at = bytes.size();
        u32(0);
        bytes.append(type, 4);
        return at;
    }
    void fullBox(int version, quint32 flags) { u32(quint32(version) << 24 | flags); }
    void end(qint64 at) { qToBigEndian(quint32(bytes.size() - at), bytes.data() + at); }
    void raw(const QByteArray &data, const Box &box) { bytes.append(data.constData() + box.at, box.size); }
};

struct Track
{
    quint32 id = 0;
    quint32 timescale = 0;
    quint32 defaultDuration = 0, defaultSize = 0, defaultFlags = 0; // from its trex
    std::vector<quint32> durations, sizes;
    std::vector<qint32> offsets; // composition time offsets
    std::vector<quint32> syncSamples; // 1-based
    std::vector<quint64> chunkOffsets;
    std::vector<quint32> chunkSamples;
    quint64 firstDecodeTime = 0;
    quint64 nextDecodeTime = 0;
    bool started = false;
};

constexpr quint32 kNonSync = 0x10000;

QString readTrun(const QByteArray &data, const Box &box, quint64 base, quint64 *dataEnd, quint32 defDuration,
                 quint32 defSize, quint32 defFlags, Track &track)
{
    Reader r{data, box.at + box.header, box.end()};
    const quint32 head = r.take<quint32>();
    const quint32 flags = head & 0xffffff;
    const quint32 count = r.take<quint32>();
    quint64 offset = *dataEnd;
    if (flags & 0x1)
        offset = base + quint64(qint64(r.take<qint32>()));
    const bool firstFlagsGiven = flags & 0x4;
    const quint32 firstFlags = firstFlagsGiven ? r.take<quint32>() : 0;
    if (count == 0)
        return {};
    track.chunkOffsets.push_back(offset);
    track.chunkSamples.push_back(count);
    for (quint32 i = 0; i < count && !r.bad; ++i) {
        const quint32 duration = flags & 0x100 ? r.take<quint32>() : defDuration;
        const quint32 size = flags & 0x200 ? r.take<quint32>() : defSize;
        quint32 sampleFlags = flags & 0x400 ? r.take<quint32>() : defFlags;
        if (i == 0 && firstFlagsGiven)
            sampleFlags = firstFlags;
        const qint32 cto = flags & 0x800 ? r.take<qint32>() : 0;
        track.durations.push_back(duration);
        track.sizes.push_back(size);
        track.offsets.push_back(cto);
        if (!(sampleFlags & kNonSync))
            track.syncSamples.push_back(quint32(track.durations.size()));
        track.nextDecodeTime += duration;
        offset += size;
    }
    if (r.bad)
        return QStringLiteral("a run of samples ends early");
    *dataEnd = offset;
    return {};
}

QString readFragment(const QByteArray &data, qint64 moofAt, std::map<quint32, Track> &tracks)
{
    std::vector<Box> trafs;
    if (!childBoxes(data, 8, data.size(), &trafs))
        return QStringLiteral("a fragment's boxes do not fit");
    quint64 dataEnd = quint64(moofAt); // where the previous track fragment's data ended
    for (const Box &traf : trafs) {
        if (traf.type != "traf")
            continue;
        std::vector<Box> parts;
        if (!childBoxes(data, traf.at + traf.header, traf.end(), &parts) || parts.empty() || parts[0].type != "tfhd")
            return QStringLiteral("a track fragment without its header");
        Reader h{data, parts[0].at + parts[0].header, parts[0].end()};
        const quint32 flags = h.take<quint32>() & 0xffffff;
        const auto found = tracks.find(h.take<quint32>());
        if (found == tracks.end())
            return QStringLiteral("a fragment of a track the index does not have");
        Track &track = found->second;
        quint64 base = flags & 0x20000 ? quint64(moofAt) : dataEnd;
        if (flags & 0x1)
            base = h.take<quint64>();
        if (flags & 0x2)
            h.take<quint32>(); // the sample description: one per track here
        const quint32 defDuration = flags & 0x8 ? h.take<quint32>() : track.defaultDuration;
        const quint32 defSize = flags & 0x10 ? h.take<quint32>() : track.defaultSize;
        const quint32 defFlags = flags & 0x20 ? h.take<quint32>() : track.defaultFlags;
        if (h.bad)
            return QStringLiteral("a track fragment's header ends early");
        dataEnd = base;
        for (const Box &part : parts) {
            if (part.type == "tfdt") {
                Reader t{data, part.at + part.header, part.end()};
                const quint32 version = t.take<quint32>() >> 24;
                const quint64 time = version == 1 ? t.take<quint64>() : t.take<quint32>();
                if (!track.started) {
                    track.firstDecodeTime = track.nextDecodeTime = time;
                    track.started = true;
                } else if (time != track.nextDecodeTime && !track.durations.empty()
                           && time > track.nextDecodeTime - track.durations.back()) {
                    // A gap or overlap at the fragment's start: the sample before lasts up to it.
                    track.durations.back() = quint32(time - (track.nextDecodeTime - track.durations.back()));
                    track.nextDecodeTime = time;
                }
            } else if (part.type == "trun") {
                track.started = true;
                if (const QString e = readTrun(data, part, base, &dataEnd, defDuration, defSize, defFlags, track);
                    !e.isEmpty())
                    return e;
            }
        }
    }
    return {};
}

// The payload of mvhd, tkhd or mdhd with its duration set, made version 1 when
// version 0 cannot hold it. durationAt: the duration's place in version 0.
QByteArray withDuration(const QByteArray &data, const Box &box, int durationAt0, quint64 duration)
{
    QByteArray p = data.mid(box.at + box.header, box.size - box.header);
    const int version = p.isEmpty() ? 0 : quint8(p.at(0));
    if (version == 1) {
        const int at = durationAt0 + 8; // creation and modification times are 64-bit
        if (p.size() >= at + 8)
            qToBigEndian(duration, p.data() + at);
        return p;
    }
    if (p.size() < durationAt0 + 4)
        return p;
    if (duration <= std::numeric_limits<quint32>::max()) {
        qToBigEndian(quint32(duration), p.data() + durationAt0);
        return p;
    }
    Writer w;
    w.u32(quint32(1) << 24 | (qFromBigEndian<quint32>(p.constData()) & 0xffffff));
    w.u64(qFromBigEndian<quint32>(p.constData() + 4));
    w.u64(qFromBigEndian<quint32>(p.constData() + 8));
    w.bytes.append(p.mid(12, durationAt0 - 12));
    w.u64(duration);
    w.bytes.append(p.mid(durationAt0 + 4));
    return w.bytes;
}

void putBox(Writer &w, const char *type, const QByteArray &payload)
{
    const qint64 at = w.begin(type);
    w.bytes.append(payload);
    w.end(at);
}

void writeSampleTables(Writer &w, const Track &t)
{
    qint64 at = w.begin("stts");
    w.fullBox(0, 0);
    std::vector<std::pair<quint32, quint32>> runs;
    for (quint32 d : t.durations) {
        if (!runs.empty() && runs.back().second == d)
            ++runs.back().first;
        else
            runs.emplace_back(1, d);
    }
    w.u32(quint32(runs.size()));
    for (const auto &[count, d] : runs) {
        w.u32(count);
        w.u32(d);
    }
    w.end(at);

    if (std::any_of(t.offsets.begin(), t.offsets.end(), [](qint32 o) { return o != 0; })) {
        const bool negative = std::any_of(t.offsets.begin(), t.offsets.end(), [](qint32 o) { return o < 0; });
        std::vector<std::pair<quint32, qint32>> offsetRuns;
        for (qint32 o : t.offsets) {
            if (!offsetRuns.empty() && offsetRuns.back().second == o)
                ++offsetRuns.back().first;
            else
                offsetRuns.emplace_back(1, o);
        }
        at = w.begin("ctts");
        w.fullBox(negative ? 1 : 0, 0);
        w.u32(quint32(offsetRuns.size()));
        for (const auto &[count, o] : offsetRuns) {
            w.u32(count);
            w.u32(quint32(o));
        }
        w.end(at);
    }

    if (t.syncSamples.size() != t.durations.size()) {
        at = w.begin("stss");
        w.fullBox(0, 0);
        w.u32(quint32(t.syncSamples.size()));
        for (quint32 s : t.syncSamples)
            w.u32(s);
        w.end(at);
    }

    at = w.begin("stsc");
    w.fullBox(0, 0);
    const qint64 countAt = w.bytes.size();
    w.u32(0);
    quint32 entries = 0;
    for (size_t i = 0; i < t.chunkSamples.size(); ++i) {
        if (i > 0 && t.chunkSamples[i] == t.chunkSamples[i - 1])
            continue;
        w.u32(quint32(i + 1));
        w.u32(t.chunkSamples[i]);
        w.u32(1);
        ++entries;
    }
    qToBigEndian(entries, w.bytes.data() + countAt);
    w.end(at);

    at = w.begin("stsz");
    w.fullBox(0, 0);
    w.u32(0);
    w.u32(quint32(t.sizes.size()));
    for (quint32 s : t.sizes)
        w.u32(s);
    w.end(at);

    const bool wide = !t.chunkOffsets.empty() && t.chunkOffsets.back() > std::numeric_limits<quint32>::max();
    at = w.begin(wide ? "co64" : "stco");
    w.fullBox(0, 0);
    w.u32(quint32(t.chunkOffsets.size()));
    for (quint64 o : t.chunkOffsets)
        wide ? w.u64(o) : w.u32(quint32(o));
    w.end(at);
}

// The sample tables that the fragments' samples replace; the rest of stbl
// (the sample description above all) is kept.
bool isSampleTable(const QByteArray &type)
{
    static const char *const tables[] = {"stts", "ctts", "stss", "stsc", "stsz", "stz2", "stco", "co64", "sbgp", "sdtp", "cslg"};
    return std::any_of(std::begin(tables), std::end(tables), [&](const char *t) { return type == t; });
}

struct Movie
{
    quint32 timescale = 0;
    std::map<quint32, Track> tracks;
};

quint64 toMovieTime(quint64 t, quint32 from, quint32 to)
{
    // Rounded up, as ffmpeg does: a track never ends before its last sample.
    return from ? t / from * to + (t % from * to + from - 1) / from : 0;
}

QString writeTrak(Writer &w, const QByteArray &data, const Box &trak, const Movie &movie, quint64 *movieDuration)
{
    std::vector<Box> parts;
    if (!childBoxes(data, trak.at + trak.header, trak.end(), &parts))
        return QStringLiteral("a track's boxes do not fit");
    const Track *track = nullptr;
    for (const Box &b : parts) {
        if (b.type == "tkhd") {
            const quint32 version = quint8(data.at(b.at + b.header));
            Reader r{data, b.at + b.header + (version == 1 ? 20 : 12), b.end()};
            const auto found = movie.tracks.find(r.take<quint32>());
            if (found != movie.tracks.end())
                track = &found->second;
        }
    }
    if (!track)
        return QStringLiteral("a track without its header");
    const quint64 media = std::accumulate(track->durations.begin(), track->durations.end(), quint64(0));
    const quint64 delay = toMovieTime(track->firstDecodeTime, track->timescale, movie.timescale);
    const quint64 shown = toMovieTime(media, track->timescale, movie.timescale);
    *movieDuration = std::max(*movieDuration, delay + shown);

    const qint64 trakAt = w.begin("trak");
    for (const Box &b : parts) {
        if (b.type == "tkhd") {
            putBox(w, "tkhd", withDuration(data, b, 20, delay + shown));
            if (delay > 0) {
                // It starts later than the movie, as its first fragment said.
                const qint64 edts = w.begin("edts");
                const qint64 elst = w.begin("elst");
                w.fullBox(1, 0);
                w.u32(2);
                w.u64(delay);
                w.u64(quint64(-1)); // an empty edit
                w.u32(0x10000);
                w.u64(shown);
                w.u64(0);
                w.u32(0x10000);
                w.end(elst);
                w.end(edts);
            }
        } else if (b.type == "edts") {
            continue; // made above from the fragments
        } else if (b.type == "mdia") {
            std::vector<Box> mdia;
            if (!childBoxes(data, b.at + b.header, b.end(), &mdia))
                return QStringLiteral("a track's media boxes do not fit");
            const qint64 mdiaAt = w.begin("mdia");
            for (const Box &m : mdia) {
                if (m.type == "mdhd") {
                    putBox(w, "mdhd", withDuration(data, m, 16, media));
                } else if (m.type == "minf") {
                    std::vector<Box> minf;
                    if (!childBoxes(data, m.at + m.header, m.end(), &minf))
                        return QStringLiteral("a track's media information does not fit");
                    const qint64 minfAt = w.begin("minf");
                    for (const Box &i : minf) {
                        if (i.type != "stbl") {
                            w.raw(data, i);
                            continue;
                        }
                        std::vector<Box> stbl;
                        if (!childBoxes(data, i.at + i.header, i.end(), &stbl))
                            return QStringLiteral("a track's sample table does not fit");
                        const qint64 stblAt = w.begin("stbl");
                        for (const Box &s : stbl)
                            if (s.type == "stsd")
                                w.raw(data, s);
                        writeSampleTables(w, *track);
                        for (const Box &s : stbl)
                            if (s.type != "stsd" && !isSampleTable(s.type))
                                w.raw(data, s);
                        w.end(stblAt);
                    }
                    w.end(minfAt);
                } else {
                    w.raw(data, m);
                }
            }
            w.end(mdiaAt);
        } else {
            w.raw(data, b);
        }
    }
    w.end(trakAt);
    return {};
}

// The tracks of the first moov: their ids, time scales and fragment defaults.
QString readTracks(const QByteArray &moov, Movie *movie)
{
    std::vector<Box> parts;
    if (!childBoxes(moov, 8, moov.size(), &parts))
        return QStringLiteral("the index's boxes do not fit");
    for (const Box &b : parts) {
        if (b.type == "mvhd") {
            const quint32 version = quint8(moov.at(b.at + b.header));
            Reader r{moov, b.at + b.header + (version == 1 ? 20 : 12), b.end()};
            movie->timescale = r.take<quint32>();
        } else if (b.type == "trak") {
            std::vector<Box> trak, mdia;
            Track track;
            if (!childBoxes(moov, b.at + b.header, b.end(), &trak))
                return QStringLiteral("a track's boxes do not fit");
            for (const Box &t : trak) {
                if (t.type == "tkhd") {
                    const quint32 version = quint8(moov.at(t.at + t.header));
                    Reader r{moov, t.at + t.header + (version == 1 ? 20 : 12), t.end()};
                    track.id = r.take<quint32>();
                } else if (t.type == "mdia" && childBoxes(moov, t.at + t.header, t.end(), &mdia)) {
                    for (const Box &m : mdia) {
                        if (m.type != "mdhd")
                            continue;
                        const quint32 version = quint8(moov.at(m.at + m.header));
                        Reader r{moov, m.at + m.header + (version == 1 ? 20 : 12), m.end()};
                        track.timescale = r.take<quint32>();
                    }
                }
            }
            if (track.id == 0 || track.timescale == 0)
                return QStringLiteral("a track without its id or time scale");
            movie->tracks[track.id] = track;
        } else if (b.type == "mvex") {
            std::vector<Box> mvex;
            if (!childBoxes(moov, b.at + b.header, b.end(), &mvex))
                return QStringLiteral("the fragment defaults do not fit");
            for (const Box &x : mvex) {
                if (x.type != "trex")
                    continue;
                Reader r{moov, x.at + x.header + 4, x.end()};
                const quint32 id = r.take<quint32>();
                r.take<quint32>(); // the sample description
                const auto found = movie->tracks.find(id);
                if (found == movie->tracks.end())
                    continue;
                found->second.defaultDuration = r.take<quint32>();
                found->second.defaultSize = r.take<quint32>();
                found->second.defaultFlags = r.take<quint32>();
            }
        }
    }
    if (movie->timescale == 0 || movie->tracks.empty())
        return QStringLiteral("the index names no tracks");
    return {};
}

QByteArray readAt(QFile &file, const Box &box)
{
    if (!file.seek(box.at))
        return {};
    return file.read(box.size);
}

} // namespace

Finish finishInPlace(const QString &path, QString *error)
{
    const auto fail = [&](const QString &why) {
        *error = QStringLiteral("cannot finish %1: %2").arg(path, why);
        return Finish::Failed;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return fail(file.errorString());

    // The top-level boxes: only their headers are read.
    std::vector<Box> top;
    const qint64 size = file.size();
    for (qint64 pos = 0; pos + 8 <= size;) {
        if (!file.seek(pos))
            return fail(file.errorString());
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            return fail(file.errorString());
        Box box;
        box.at = pos;
        box.size = qFromBigEndian<quint32>(head.constData());
        box.type = head.mid(4, 4);
        if (box.size == 1 && head.size() == 16) {
            box.size = qint64(qFromBigEndian<quint64>(head.constData() + 8));
            box.header = 16;
        } else if (box.size == 0) {
            box.size = size - pos;
        }
        if (box.size < box.header || box.size > size - pos)
            return fail(QStringLiteral("a box at %1 does not fit in the file").arg(pos));
        top.push_back(box);
        pos += box.size;
    }
    const auto firstMoov = std::find_if(top.begin(), top.end(), [](const Box &b) { return b.type == "moov"; });
    const auto firstMoof = std::find_if(top.begin(), top.end(), [](const Box &b) { return b.type == "moof"; });
    if (firstMoof == top.end())
        return firstMoov != top.end() ? Finish::NotFragmented : fail(QStringLiteral("it has no index and no fragments"));
    if (firstMoov == top.end() || firstMoov > firstMoof)
        return fail(QStringLiteral("its fragments come before their index"));

    // An index a finish cut short left after the last fragment goes: it is made again.
    qint64 dataEnd = size;
    const auto lastMoof = std::find_if(top.rbegin(), top.rend(), [](const Box &b) { return b.type == "moof"; });
    for (auto b = lastMoof.base(); b != top.end(); ++b) {
        if (b->type == "moov") {
            dataEnd = b->at;
            break;
        }
    }

    Movie movie;
    const QByteArray moov = readAt(file, *firstMoov);
    if (moov.size() != firstMoov->size || firstMoov->header != 8)
        return fail(QStringLiteral("its index cannot be read"));
    if (const QString e = readTracks(moov, &movie); !e.isEmpty())
        return fail(e);
    for (const Box &b : top) {
        if (b.at >= dataEnd)
            break;
        if (b.type != "moof")
            continue;
        const QByteArray moof = readAt(file, b);
        if (moof.size() != b.size || b.header != 8)
            return fail(QStringLiteral("the fragment at %1 cannot be read").arg(b.at));
        if (const QString e = readFragment(moof, b.at, movie.tracks); !e.isEmpty())
            return fail(QStringLiteral("%1 (at %2)").arg(e, QString::number(b.at)));
    }
    for (const auto &[id, track] : movie.tracks) {
        if (!track.chunkOffsets.empty() && quint64(dataEnd) < track.chunkOffsets.back())
            return fail(QStringLiteral("its samples lie beyond its end"));
    }

    // The new index: the first one's boxes with the sample tables filled, and
    // no fragment defaults (their presence would tell a reader to look for fragments).
    std::vector<Box> parts;
    childBoxes(moov, 8, moov.size(), &parts);
    Writer w;
    const qint64 moovAt = w.begin("moov");
    quint64 duration = 0;
    Writer traks;
    for (const Box &b : parts) {
        if (b.type == "trak") {
            if (const QString e = writeTrak(traks, moov, b, movie, &duration); !e.isEmpty())
                return fail(e);
        }
    }
    for (const Box &b : parts) {
        if (b.type == "mvhd")
            putBox(w, "mvhd", withDuration(moov, b, 16, duration));
        else if (b.type == "trak") {
            if (!traks.bytes.isEmpty())
                w.bytes.append(std::exchange(traks.bytes, {}));
        } else if (b.type != "mvex")
            w.raw(moov, b);
    }
    w.end(moovAt);

    QString why;
    if (!file.resize(dataEnd) || !file.seek(dataEnd) || file.write(w.bytes) != w.bytes.size()
        || !platform::flushToDisk(file, &why)) {
        const QString failed = why.isEmpty() ? file.errorString() : why;
        file.resize(dataEnd); // a part of an index (a full disk) would only be cut away later
        return fail(failed);
    }

    // The switch: from the first moov to the new one is one mdat from now on.
    Writer mdat;
    mdat.u32(1);
    mdat.bytes.append("mdat", 4);
    mdat.u64(quint64(dataEnd - firstMoov->at));
    if (!file.seek(firstMoov->at) || file.write(mdat.bytes) != mdat.bytes.size() || !platform::flushToDisk(file, &why))
        return fail(why.isEmpty() ? file.errorString() : why);
    return Finish::Finished;
}

} // namespace fragmentedmp4
