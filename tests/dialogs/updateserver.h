#pragma once

#include "support/testenv.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

// A real HTTPS server on 127.0.0.1 (Python's http.server in TLS) with a
// certificate made for this run. trust() makes this test process (only) accept
// it; the program itself trusts the system's certificates alone.
class UpdateServer
{
public:
    UpdateServer()
    {
        const QString cert = dir.filePath("cert.pem");
        const QString key = dir.filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out",
                                  cert});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            qWarning() << "openssl failed:" << openssl.readAllStandardError();
            return;
        }
        server.setProgram(QStandardPaths::findExecutable("python3"));
        server.setArguments({testenv::sourceDir() + "/tests/dialogs/updateserver.py", cert, key, dir.path()});
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start();
        if (!server.waitForStarted(10000) ||
            !testenv::waitUntil([&] { return server.canReadLine(); }, 10000))
            return;
        port = server.readLine().trimmed().toInt();
        certificate = QSslCertificate::fromPath(cert).value(0);
    }

    ~UpdateServer()
    {
        server.kill();
        server.waitForFinished(5000);
    }

    bool isRunning() const { return port > 0 && !certificate.isNull(); }

    void trust() const
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(config);
    }

    void put(const QString &name, const QByteArray &body) const
    {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
    }

    QUrl url(const QString &name) const { return QUrl(QString("https://127.0.0.1:%1/%2").arg(port).arg(name)); }

    // An address where nothing listens.
    static QUrl closedPortUrl()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 free = probe.serverPort();
        probe.close();
        return QUrl(QString("https://127.0.0.1:%1/upgrade.json").arg(free));
    }

private:
    QTemporaryDir dir;
    QProcess server;
    int port = 0;
    QSslCertificate certificate;
};
