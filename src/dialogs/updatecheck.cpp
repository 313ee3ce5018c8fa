#include "updatecheck.h"

#include "app/buildconfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVersionNumber>

namespace updatecheck {

namespace {

QUrl g_infoUrl;
int g_timeoutMs = 10000;

// Set on a reply that was aborted because its body is too large, or because
// the whole request took longer than the limit.
constexpr char kTooLarge[] = "norvelBodyTooLarge";
constexpr char kTimedOut[] = "norvelTimedOut";

QString tooLargeError()
{
    return QStringLiteral("The update information is larger than %1 bytes.").arg(kMaxBodyBytes);
}

QString jsonString(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

QVersionNumber parseVersion(const QString &text, bool *ok)
{
    const QString trimmed = text.trimmed();
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(trimmed, &suffix);
    *ok = !version.isNull() && suffix == trimmed.size();
    return version.normalized();
}

} // namespace

QString programVersion()
{
    return QStringLiteral(NORVEL_VERSION);
}

QUrl infoUrl()
{
    return g_infoUrl.isEmpty() ? QUrl(QStringLiteral(NORVEL_UPDATE_URL)) : g_infoUrl;
}

void setInfoUrl(const QUrl &url)
{
    g_infoUrl = url;
}

int timeoutMs()
{
    return g_timeoutMs;
}

void setTimeoutMs(int ms)
{
    g_timeoutMs = ms;
}

QNetworkReply *get(QNetworkAccessManager *manager)
{
    QNetworkRequest request(infoUrl());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = manager->get(request);
    // The limit is for the whole request: Qt's transfer timeout counts only
    // silence, so a server sending a byte a second would hold the check for ever.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, [reply] {
        reply->setProperty(kTimedOut, true);
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, limit, &QTimer::stop);
    limit->start(g_timeoutMs);
    // The announced length and every chunk are checked, so a server that sends
    // no length (or lies about it) is cut off too.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if ((received > kMaxBodyBytes || total > kMaxBodyBytes) && !reply->property(kTooLarge).toBool()) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    });
    return reply;
}

Failure failureOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyNotFoundError:
        return Failure::NoConnection;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyTimeoutError:
        return Failure::NoAnswer;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return Failure::Refused;
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
        return Failure::NotUnderstood;
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return Failure::ServerError;
    default:
        return Failure::Other;
    }
}

Answer read(QNetworkReply *reply)
{
    Answer answer;
    if (reply->property(kTooLarge).toBool()) {
        answer.failure = Failure::TooLarge;
        answer.error = tooLargeError();
        return answer;
    }
    if (reply->property(kTimedOut).toBool()) {
        answer.failure = Failure::NoAnswer;
        answer.error = QStringLiteral("The server did not answer within %1 s.").arg(g_timeoutMs / 1000.0);
        return answer;
    }
    if (reply->error() != QNetworkReply::NoError) {
        answer.failure = failureOf(reply->error());
        answer.error = reply->errorString();
        return answer;
    }
    const QByteArray body = reply->read(kMaxBodyBytes + 1);
    if (body.size() > kMaxBodyBytes) {
        answer.failure = Failure::TooLarge;
        answer.error = tooLargeError();
        return answer;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (document.isNull() || !document.isObject()) {
        answer.status = Answer::NotAnObject;
        answer.failure = Failure::NotUnderstood;
        answer.error = document.isNull() ? parseError.errorString() : QStringLiteral("not a JSON object");
        return answer;
    }
    answer.status = Answer::Received;
    answer.object = document.object();
    return answer;
}

Release readRelease(const QJsonObject &info)
{
    const QJsonObject win = info.value(QLatin1String("win")).toObject();
    Release release;
    release.version = jsonString(win, "version");
    release.size = jsonString(win, "size");
    release.date = jsonString(win, "date");
    release.url = jsonString(win, "url");
    const QJsonArray change = win.value(QLatin1String("change")).toArray();
    for (const QJsonValue &entry : change)
        release.notes.append(entry.toString());
    return release;
}

bool isNewer(const QString &candidate, const QString &current)
{
    bool candidateOk = false;
    bool currentOk = false;
    const QVersionNumber theirs = parseVersion(candidate, &candidateOk);
    const QVersionNumber ours = parseVersion(current, &currentOk);
    return candidateOk && currentOk && ours < theirs;
}

bool isOpenableDownloadUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !parsed.host().isEmpty();
}

} // namespace updatecheck
