#include "filenames.h"

#include <QFileInfo>

namespace filenames {

QString firstFreeBase(const QString &folder, const QString &name, const QString &extension)
{
    const QString stem = folder + QLatin1Char('/') + name;
    QString base = stem;
    for (int n = 2; QFileInfo::exists(base + extension); ++n)
        base = stem + QStringLiteral(" (%1)").arg(n);
    return base;
}

} // namespace filenames
