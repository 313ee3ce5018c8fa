#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testenv {

// The real program started as a user starts it, in an environment of the
// test's (a private home, another display), its messages gathered as they come.
class Program
{
public:
    explicit Program(const QProcessEnvironment &environment, const QStringList &arguments = {});
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    bool isStarted() const { return started; }
    QProcess &process() { return program; }
    // Everything it has printed so far (standard output and error).
    const QString &output();
    // True once it has printed `text`.
    bool said(const QString &text) { return output().contains(text); }
    bool waitUntilSaid(const QString &text, int timeoutMs);
    // Started and its engine up ("OBS initialized successfully").
    bool waitForEngine(int timeoutMs);

private:
    QProcess program;
    QString gathered;
    bool started = false;
};

} // namespace testenv
