#include "support/mp4boxes.h"

#include <QtEndian>

namespace mp4boxes {

namespace {

struct Box
{
    qint64 at = 0;
    qint64 size = 0;
    QByteArray type;
};

QList<Box> boxes(const QByteArray &bytes, bool *cut)
{
    QList<Box> found;
    *cut = false;
    for (qint64 pos = 0; pos + 8 <= bytes.size();) {
        qint64 size = qFromBigEndian<quint32>(bytes.constData() + pos);
        if (size == 1 && pos + 16 <= bytes.size())
            size = qint64(qFromBigEndian<quint64>(bytes.constData() + pos + 8));
        if (size < 8 || size > bytes.size() - pos) {
            *cut = true;
            break;
        }
        found.append({pos, size, bytes.mid(pos + 4, 4)});
        pos += size;
    }
    return found;
}

} // namespace

QStringList topLevel(const QByteArray &bytes)
{
    bool cut = false;
    QStringList types;
    for (const Box &box : boxes(bytes, &cut))
        types << QString::fromLatin1(box.type);
    if (cut)
        types << QStringLiteral("(cut)");
    return types;
}

bool isOrdinary(const QByteArray &bytes)
{
    bool cut = false;
    const QList<Box> top = boxes(bytes, &cut);
    if (cut || top.size() != 3 || top[0].type != "ftyp" || top[1].type != "mdat" || top[2].type != "moov")
        return false;
    return !bytes.mid(top[2].at, top[2].size).contains("mvex");
}

} // namespace mp4boxes
