#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QNetworkReply>
#include <QUrl>

class QNetworkAccessManager;

// Fetching and reading "upgrade.json", shared by the silent check of the main
// window and the explicit check of the update window.
namespace updatecheck {

// The version this program is.
QString programVersion();

// The update information's address: the build setting, unless a test pointed
// the process at another server.
QUrl infoUrl();
void setInfoUrl(const QUrl &url);

// A request gives up when it has not finished this long after it was sent,
// however much is still trickling in (the explicit window must never wait for
// ever). Tests may shorten it.
int timeoutMs();
void setTimeoutMs(int ms);

// The file is small; a larger body is refused as a failed check.
inline constexpr qint64 kMaxBodyBytes = 1024 * 1024;

// Sends the GET: never follows a redirect from https to http, gives up after
// timeoutMs(), aborts a body larger than kMaxBodyBytes.
QNetworkReply *get(QNetworkAccessManager *manager);

// What kind of failure ended a check, for telling the user in their own words;
// the raw detail (Qt's text, in English) goes after it.
enum class Failure {
    Other, // none of the kinds below (a certificate, a redirect): the detail alone
    NoConnection, // the host is not found, or there is no network
    NoAnswer, // the server did not answer in time, or hung up before it had
    Refused, // nothing listens at the address
    TooLarge, // the body is over kMaxBodyBytes
    NotUnderstood, // the body is not a JSON object, or the HTTP is broken
    ServerError, // the server answered with an HTTP error (404, 500, ...)
};

// The kind of a network error that Qt reports.
Failure failureOf(QNetworkReply::NetworkError error);

struct Answer
{
    enum Status {
        Received, // a JSON object; it may still be empty or lack "win"
        NotAnObject, // the body does not parse, or holds an array or a value
        Failed, // network, TLS or HTTP error, time-out, body too large
    };
    Status status = Failed;
    QJsonObject object;
    Failure failure = Failure::Other; // when not Received
    QString error; // why it failed, as Qt or the parser says it: for the log, and after the kind
};

// Reads a finished reply.
Answer read(QNetworkReply *reply);

// "win" of the update information, read leniently: a missing member or one of
// another type reads as empty.
struct Release
{
    QString version;
    QString size;
    QString date;
    QString url;
    QStringList notes;
};
Release readRelease(const QJsonObject &info);

// Compared as version numbers ("1.0.10" is newer than "1.0.9", "1.0.0.0" equals
// "1.0.0"); text that is not a version number is never newer.
bool isNewer(const QString &candidate, const QString &current = programVersion());

// Only a web address may be handed to the browser: https or http, with a host.
bool isOpenableDownloadUrl(const QString &url);

} // namespace updatecheck
