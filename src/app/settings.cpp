#include "settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <QDebug>
#include <QStandardPaths>

#include <array>

namespace settings {

std::unique_ptr<QSettings> openSettings(QObject *parent)
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(kOrganization),
                                       QString::fromLatin1(kApplication), parent);
}

namespace {

// Rewrites the store with what it holds of the program's own keys, so that the
// next start finds it as the program would write it and does not tell again.
void keepOnlyKnownKeys(const QString &path, const QStringList &known)
{
    QSettings store(path, QSettings::IniFormat);
    QList<QPair<QString, QVariant>> kept;
    for (const QString &name : store.allKeys()) {
        if (known.contains(name))
            kept.append({name, store.value(name)});
    }
    // Nothing worth keeping: emptied, and the defaults are written anew.
    if (kept.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qWarning() << "Could not empty the damaged settings file:" << path << file.errorString();
        return;
    }
    store.clear();
    for (const auto &[name, value] : kept)
        store.setValue(name, value);
    store.sync();
    if (store.status() == QSettings::AccessError)
        qWarning() << "Could not rewrite the damaged settings file:" << path;
}

} // namespace

QString keepDamagedStoreAside(const QString &path)
{
    constexpr qint64 kMaxSize = 1024 * 1024;
    const QFileInfo info(path);
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        return {};
    bool move = !info.isFile() || info.size() > kMaxSize;
    bool damaged = move;
    QStringList known;
    for (const auto &entry : defaultValues())
        known << entry.first;
    // Keys the program writes without a default are its own as well.
    known << key::screenCastToken << key::fullScreenMonitor << key::screenshotDelay << key::cameraId
          << key::cameraName << key::cameraFormat << key::cameraMirror << key::fullScreenshotHotkey
          << key::cameraHotkey << key::pauseHotkey << key::screenshotStill;
    if (!damaged) {
        QSettings store(path, QSettings::IniFormat);
        damaged = store.status() != QSettings::NoError;
        const QStringList keys = store.allKeys();
        damaged = damaged || std::any_of(keys.cbegin(), keys.cend(), [&](const QString &k) { return !known.contains(k); });
    }
    if (!damaged)
        return {};
    const QString stem = path + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    if (!(move ? QFile::rename(path, aside) : QFile::copy(path, aside))) {
        qWarning() << "Could not keep the damaged settings file aside:" << path;
        return {};
    }
    if (!move)
        keepOnlyKnownKeys(path, known);
    return aside;
}

bool isLocalFolderPath(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return false;
    // A scheme ("tcp:", "file:", "pipe:") is a letter and then letters, digits,
    // "+", "-" or "." up to a colon; a drive letter ("C:") is one letter only.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return !scheme.match(path).hasMatch();
}

QString defaultRecordSaveLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/Norvel");
}

QString defaultScreenshotSaveLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Norvel");
}

QList<QPair<QString, QVariant>> defaultValues()
{
    return {
        {key::language, options::languageCode(0)},
        {key::firstRun, true},
        {key::recordingHotkey, QStringLiteral("F9")},
        {key::screenshotHotkey, QStringLiteral("F10")},
        {key::screenSwitch, true},
        {key::speakerSwitch, true},
        {key::micSwitch, false},
        {key::webcamSwitch, false},
        {key::recordFormat, options::recordFormatName(0)},
        {key::recordSaveLocation, defaultRecordSaveLocation()},
        {key::screenshotFormat, options::screenshotFormatName(0)},
        {key::screenshotSaveLocation, defaultScreenshotSaveLocation()},
        {key::mouseSwitch, true},
        {key::showCursor, true},
        {key::showHighlight, true},
    };
}

void initDefaultSettings(QSettings &store)
{
    for (const auto &[name, value] : defaultValues()) {
        if (!store.contains(name))
            store.setValue(name, value);
    }
}

bool readBool(const QSettings &store, const QString &key, bool fallback)
{
    const QVariant value = store.value(key, fallback);
    // The native store on Linux gives strings back; only real booleans count.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    qWarning() << "Setting" << key << "holds no bool:" << value << "- using" << fallback;
    return fallback;
}

} // namespace settings

namespace options {
namespace {

constexpr std::array<Language, 9> kLanguages{{
    {"en_US", "English"},
    {"de_DE", "Deutsch"},
    {"oc_FR", "Fran\u00e7ais"},
    {"es_ES", "Espa\u00f1ol"},
    {"pt_PT", "Portugu\u00eas"},
    {"it_IT", "Italiano"},
    {"zh_CN", "\u7b80\u4f53\u4e2d\u6587"},
    {"zh_TW", "\u7e41\u9ad4\u4e2d\u6587"},
    {"ja_JP", "\u65e5\u672c\u8a9e"},
}};

constexpr std::array<const char *, 7> kRecordFormats{"MP4", "AVI", "FLV", "GIF", "MP3", "AAC", "FLAC"};
constexpr std::array<const char *, 2> kScreenshotFormats{"PNG", "JPG"};

template<std::size_t N>
QString nameAt(const std::array<const char *, N> &table, int index)
{
    if (index < 0 || index >= int(N))
        return QString();
    return QString::fromLatin1(table[std::size_t(index)]);
}

template<std::size_t N>
int indexOf(const std::array<const char *, N> &table, const QVariant &value, const char *what)
{
    if (value.canConvert<QString>() && value.typeId() != QMetaType::QStringList) {
        const QString name = value.toString();
        for (std::size_t i = 0; i < N; ++i) {
            if (name == QLatin1String(table[i]))
                return int(i);
        }
    }
    qWarning() << "Unknown" << what << value << "- using" << table[0];
    return 0;
}

} // namespace

int languageCount() { return int(kLanguages.size()); }

QString languageCode(int index)
{
    if (index < 0 || index >= languageCount())
        return QString();
    return QString::fromLatin1(kLanguages[std::size_t(index)].code);
}

QString languageDisplayName(int index)
{
    if (index < 0 || index >= languageCount())
        return QString();
    return QString::fromUtf8(kLanguages[std::size_t(index)].displayName);
}

int languageIndex(const QString &code)
{
    for (int i = 0; i < languageCount(); ++i) {
        if (code == QLatin1String(kLanguages[std::size_t(i)].code))
            return i;
    }
    return -1;
}

int recordFormatCount() { return int(kRecordFormats.size()); }
QString recordFormatName(int index) { return nameAt(kRecordFormats, index); }
int recordFormatIndex(const QVariant &name) { return indexOf(kRecordFormats, name, "recording format"); }
bool isAudioOnlyFormat(int index) { return index >= MP3; }

int screenshotFormatCount() { return int(kScreenshotFormats.size()); }
QString screenshotFormatName(int index) { return nameAt(kScreenshotFormats, index); }
int screenshotFormatIndex(const QVariant &name) { return indexOf(kScreenshotFormats, name, "screenshot format"); }

QStringList hotkeyChoices()
{
    QStringList choices{QStringLiteral("None")};
    for (int i = 1; i <= 10; ++i)
        choices << QStringLiteral("F%1").arg(i);
    return choices;
}

QKeySequence hotkeySequence(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String("None"))
        return {};
    // Portable, so that a file means the same keys whatever the language
    // (native text says "Strg" in German) and on every system.
    const QKeySequence key = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (key.count() != 1 || key[0].key() == Qt::Key_unknown)
        return {};
    return key;
}

QString hotkeyText(const QKeySequence &key)
{
    return key.isEmpty() ? QStringLiteral("None") : key.toString(QKeySequence::PortableText);
}

} // namespace options
