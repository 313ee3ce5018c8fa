#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace commandline {

Request parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Norvel"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption toggle(
        QStringLiteral("toggle-recording"),
        QCoreApplication::translate("CommandLine", "Start or stop a recording in the running Norvel (starts "
                                                   "Norvel if it is not running)."));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QCoreApplication::translate("CommandLine", "Take a region screenshot in the running Norvel (starts "
                                                   "Norvel if it is not running)."));
    parser.addOption(toggle);
    parser.addOption(screenshot);
    // Qt's own options (-platform xcb, -style ...) are the toolkit's to take:
    // accepted here, unlisted.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                             "qwindowicon", "qwindowtitle", "style", "stylesheet", "session", "display", "name",
                             "title", "geometry"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    Request request;
    if (!parser.parse(arguments)) {
        request.kind = Request::Kind::Error;
        request.text = parser.errorText();
        return request;
    }
    if (parser.isSet(help)) {
        request.kind = Request::Kind::Help;
        request.text = parser.helpText();
    } else if (parser.isSet(version)) {
        request.kind = Request::Kind::Version;
        request.text = QCoreApplication::applicationName() + QLatin1Char(' ')
            + QCoreApplication::applicationVersion() + QLatin1Char('\n');
    } else if (!parser.positionalArguments().isEmpty()) {
        request.kind = Request::Kind::Error;
        request.text = QCoreApplication::translate("CommandLine", "Unexpected argument: %1")
                           .arg(parser.positionalArguments().constFirst());
    } else if (parser.isSet(toggle) && parser.isSet(screenshot)) {
        request.kind = Request::Kind::Error;
        request.text = QCoreApplication::translate("CommandLine", "Give one command at a time.");
    } else if (parser.isSet(toggle)) {
        request.command = platform::InstanceCommand::ToggleRecording;
    } else if (parser.isSet(screenshot)) {
        request.command = platform::InstanceCommand::Screenshot;
    }
    return request;
}

} // namespace commandline
