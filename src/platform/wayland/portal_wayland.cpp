#include "screencast_wayland.h"
#include "platform/screencast.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDebug>
#include <QEventLoop>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTimer>
#include <QFile>
#include <QUrl>
#include <QImage>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr auto kService = "org.freedesktop.portal.Desktop";
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kScreenCast = "org.freedesktop.portal.ScreenCast";
// The user may be asked which screen to share: long enough to answer a dialog.
constexpr int kAnswerMs = 120'000;

std::function<QString()> &tokenReader()
{
    static std::function<QString()> read;
    return read;
}

std::function<void(const QString &)> &tokenWriter()
{
    static std::function<void(const QString &)> write;
    return write;
}

uint32_t screenCastProperty(const char *name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QLatin1String(kScreenCast) << QLatin1String(name);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return reply.arguments().first().value<QDBusVariant>().variant().toUInt();
}

} // namespace

bool isPortalSession()
{
    return wayland::isSession();
}

bool portalWindowSourceAvailable()
{
    constexpr uint32_t kWindow = 2;
    return wayland::isSession() && (wayland::screenCastSourceTypes() & kWindow);
}

void setScreenCastTokenStore(std::function<QString()> read, std::function<void(const QString &)> write)
{
    tokenReader() = std::move(read);
    tokenWriter() = std::move(write);
}

namespace wayland {

bool isSession()
{
    // Qt's own platform decides: a program forced onto X11 under XWayland reads
    // the screen through X11 as anywhere else.
    if (qGuiApp)
        return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
           && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QString readRestoreToken()
{
    return tokenReader() ? tokenReader()() : QString();
}

void writeRestoreToken(const QString &token)
{
    if (tokenWriter())
        tokenWriter()(token);
}

uint32_t screenCastVersion()
{
    static const uint32_t version = screenCastProperty("version");
    return version;
}

uint32_t screenCastSourceTypes()
{
    static const uint32_t types = screenCastProperty("AvailableSourceTypes");
    return types;
}

// Waits for the one Response signal of a portal request.
class RequestWaiter : public QObject
{
    Q_OBJECT
public:
    uint response = 2;
    QVariantMap results;
    bool answered = false;
    QEventLoop loop;

public Q_SLOTS:
    void onResponse(uint code, const QVariantMap &values)
    {
        response = code;
        results = values;
        answered = true;
        loop.quit();
    }
};

namespace {

QString newToken()
{
    return QStringLiteral("norvel%1").arg(QRandomGenerator::global()->generate());
}

// The streams of a Start answer: a(ua{sv}).
QList<CastStream> readStreams(const QVariant &value)
{
    QList<CastStream> streams;
    if (!value.canConvert<QDBusArgument>())
        return streams;
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        CastStream stream;
        QVariantMap properties;
        arg.beginStructure();
        arg >> stream.node >> properties;
        arg.endStructure();
        const auto pair = [&](const char *key) {
            const QVariant v = properties.value(QLatin1String(key));
            if (!v.canConvert<QDBusArgument>())
                return QPoint();
            const QDBusArgument a = v.value<QDBusArgument>();
            int x = 0, y = 0;
            a.beginStructure();
            a >> x >> y;
            a.endStructure();
            return QPoint(x, y);
        };
        stream.position = pair("position");
        const QPoint size = pair("size");
        stream.size = QSize(size.x(), size.y());
        streams << stream;
    }
    arg.endArray();
    return streams;
}

} // namespace

PortalSession::~PortalSession()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_session.isEmpty()) {
        const QDBusMessage close = QDBusMessage::createMethodCall(
            QLatin1String(kService), m_session, QStringLiteral("org.freedesktop.portal.Session"),
            QStringLiteral("Close"));
        QDBusConnection::sessionBus().call(close, QDBus::Block, 3000);
    }
}

namespace {

// One portal request: the call, then its Response signal (an error in *error).
bool portalRequest(const QString &interface, const QString &method, const QList<QVariant> &arguments,
                   QVariantMap *results, QString *error)
{
    // The request's object path is known before the call (from the sender's
    // name and our token), so the answer cannot come before we listen.
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = newToken();
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    RequestWaiter waiter;
    if (!bus.connect(QLatin1String(kService), path, QStringLiteral("org.freedesktop.portal.Request"),
                     QStringLiteral("Response"), &waiter, SLOT(onResponse(uint, QVariantMap)))) {
        *error = QStringLiteral("cannot listen to the portal's answer");
        return false;
    }
    QList<QVariant> args = arguments;
    QVariantMap options = args.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    args << options;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath), interface, method);
    call.setArguments(args);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10'000);
    bool ok = reply.type() == QDBusMessage::ReplyMessage;
    if (!ok) {
        *error = QStringLiteral("the portal refused %1: %2").arg(method, reply.errorMessage());
    } else {
        QTimer::singleShot(kAnswerMs, &waiter.loop, &QEventLoop::quit);
        if (!waiter.answered)
            waiter.loop.exec();
        ok = waiter.answered && waiter.response == 0;
        if (!waiter.answered)
            *error = QStringLiteral("the portal did not answer %1").arg(method);
        else if (waiter.response == 1)
            *error = QStringLiteral("%1 was declined").arg(method);
        else if (!ok)
            *error = QStringLiteral("the portal could not do %1 (response %2)").arg(method).arg(waiter.response);
        *results = waiter.results;
    }
    bus.disconnect(QLatin1String(kService), path, QStringLiteral("org.freedesktop.portal.Request"),
                   QStringLiteral("Response"), &waiter, SLOT(onResponse(uint, QVariantMap)));
    return ok;
}

} // namespace

bool PortalSession::request(const QString &method, const QList<QVariant> &arguments, QVariantMap *results)
{
    return portalRequest(QLatin1String(kScreenCast), method, arguments, results, &m_error);
}

QImage screenshot()
{
    QVariantMap results;
    QString error;
    const QVariantMap options{{QStringLiteral("interactive"), false}};
    if (!portalRequest(QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"),
                       {QString(), options}, &results, &error)) {
        qWarning() << "Screenshot portal:" << error;
        return {};
    }
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    const QString file = uri.toLocalFile();
    QImage image(file);
    if (image.isNull()) {
        qWarning() << "Screenshot portal: cannot read its picture" << uri;
        return {};
    }
    // The file exists only because we asked for it (the wlroots backend
    // reuses one fixed name; others would leave a copy in the user's folders).
    if (!QFile::remove(file))
        qWarning() << "Screenshot portal: cannot remove its picture" << file;
    return image.convertToFormat(QImage::Format_RGB32);
}

bool PortalSession::open(bool embedCursor)
{
    const uint32_t version = screenCastVersion();
    if (version == 0) {
        m_error = QStringLiteral("no ScreenCast portal on the session bus");
        return false;
    }
    QVariantMap results;
    QVariantMap create{{QStringLiteral("session_handle_token"), newToken()}};
    if (!request(QStringLiteral("CreateSession"), {create}, &results))
        return false;
    m_session = results.value(QStringLiteral("session_handle")).toString();
    const QDBusObjectPath session(m_session);

    constexpr uint kMonitor = 1, kHidden = 1, kEmbedded = 2, kPersistUntilRevoked = 2;
    QVariantMap select{{QStringLiteral("types"), kMonitor},
                       {QStringLiteral("multiple"), false},
                       {QStringLiteral("cursor_mode"), embedCursor ? kEmbedded : kHidden}};
    if (version >= 4) {
        select.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
        const QString token = readRestoreToken();
        if (!token.isEmpty())
            select.insert(QStringLiteral("restore_token"), token);
    }
    if (!request(QStringLiteral("SelectSources"), {QVariant::fromValue(session), select}, &results))
        return false;
    if (!request(QStringLiteral("Start"), {QVariant::fromValue(session), QString(), QVariantMap()}, &results))
        return false;
    // A token is good for one session: the portal hands a new one each time.
    if (const QString token = results.value(QStringLiteral("restore_token")).toString(); !token.isEmpty())
        writeRestoreToken(token);
    const QList<CastStream> streams = readStreams(results.value(QStringLiteral("streams")));
    if (streams.isEmpty()) {
        m_error = QStringLiteral("the portal granted no stream");
        return false;
    }
    m_stream = streams.first();

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kScreenCast),
                                                       QStringLiteral("OpenPipeWireRemote"));
    call << QVariant::fromValue(session) << QVariantMap();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10'000);
    const QDBusUnixFileDescriptor fd =
        reply.arguments().isEmpty() ? QDBusUnixFileDescriptor() : reply.arguments().first().value<QDBusUnixFileDescriptor>();
    if (reply.type() != QDBusMessage::ReplyMessage || !fd.isValid()) {
        m_error = QStringLiteral("the portal opened no PipeWire connection: %1").arg(reply.errorMessage());
        return false;
    }
    m_fd = fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    if (m_fd < 0) {
        m_error = QStringLiteral("cannot keep the PipeWire connection");
        return false;
    }
    return true;
}

int PortalSession::takePipeWireFd()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

} // namespace wayland
} // namespace platform

#include "portal_wayland.moc"
