#include "startup.h"

#include "commandline.h"
#include "sclogger.h"
#include "sctranslator.h"
#include "settings.h"
#include "singleinstance.h"
#include "mainwindow/scmainwindow.h"
#include "platform/instancecommand.h"
#include "platform/platform.h"
#include "platform/screencast.h"
#include "platform/settingsfile.h"
#include "platform/termination.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QSessionManager>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

void installLanguage(SCTranslator &translator, const QString &code, SCLogger &log)
{
    if (translator.load(code)) {
        QCoreApplication::installTranslator(&translator);
        log.info(QStringLiteral("Loaded translation for: %1").arg(code));
        return;
    }
    translator.load(QStringLiteral("en_US"));
    // Installed even when empty: source texts are then shown as they are.
    QCoreApplication::installTranslator(&translator);
    log.info(QStringLiteral("Loaded fallback translation (en_US)"));
}

// The language the program would show, for what is said in the terminal.
void installLanguage(SCTranslator &translator)
{
    const auto store = settings::openSettings();
    const QString code = store->value(settings::key::language, QLocale::system().name()).toString();
    if (!QFile::exists(QStringLiteral(":/locales/%1.ini").arg(code)) || !translator.load(code))
        translator.load(QStringLiteral("en_US"));
    QCoreApplication::installTranslator(&translator);
}

// --help, --version and mistakes on the command line: answered in the
// terminal, with no window and no display needed.
int answerInTerminal(int argc, char *argv[], const QStringList &arguments)
{
    QCoreApplication core(argc, argv);
    SCTranslator translator;
    installLanguage(translator);
    const commandline::Request request = commandline::parse(arguments);
    if (request.kind == commandline::Request::Kind::Error) {
        const QString hint = QCoreApplication::translate("CommandLine", "Run %1 --help for the options.")
                                 .arg(QFileInfo(arguments.value(0)).fileName());
        std::fputs(qPrintable(request.text + QLatin1Char('\n') + hint + QLatin1Char('\n')), stderr);
        return 1;
    }
    std::fputs(request.text.toLocal8Bit().constData(), stdout);
    return 0;
}

} // namespace

int runApplication(int argc, char *argv[])
{
    platform::prepareAllocator();
    platform::attachParentConsole();

    QCoreApplication::setApplicationName(QString::fromLatin1(settings::kApplication));
    QCoreApplication::setOrganizationName(QString::fromLatin1(settings::kOrganization));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // Taskbars and Wayland match the windows to the installed menu entry by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.zantaro.Norvel"));

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const commandline::Request request = commandline::parse(arguments);
    if (request.kind != commandline::Request::Kind::Run)
        return answerInTerminal(argc, argv, arguments);

    SCLogger::installCrashHandler();

    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    QApplication app(argc, argv);
    platform::installWindowGeometryWatch();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/logo.ico")));

    // Commands of later starts (and this start's own) run once the engine is
    // up; the watch is in place before this process's id is in the block.
    SCMainWindow *commandTarget = nullptr;
    bool engineUp = false;
    std::vector<platform::InstanceCommand> pendingCommands;
    if (request.command)
        pendingCommands.push_back(*request.command);
    const auto runCommand = [&](platform::InstanceCommand command) {
        if (engineUp && commandTarget)
            commandTarget->runInstanceCommand(command);
        else
            pendingCommands.push_back(command);
    };
    if (!platform::watchInstanceCommands(&app, runCommand))
        SCLogger::instance()->warning(QStringLiteral("Commands of other starts cannot be received"));

    SingleInstanceGuard guard;
    switch (guard.acquire(request.command)) {
    case SingleInstanceGuard::Result::HandedOver:
        return 0;
    case SingleInstanceGuard::Result::InvalidWindow:
        if (request.command) {
            // A command asked for and not delivered must not look done.
            SCTranslator translator;
            installLanguage(translator);
            std::fputs(qPrintable(QCoreApplication::translate(
                                      "CommandLine", "The running Norvel did not take the command; its log says why.")
                                  + QLatin1Char('\n')),
                       stderr);
            return 1;
        }
        return 0;
    case SingleInstanceGuard::Result::Owner:
    case SingleInstanceGuard::Result::Unguarded:
        break;
    }

    SCLogger &log = *SCLogger::instance();
    const QString logFolder = SCLogger::logFolder();
    QDir().mkpath(logFolder);
    const QString logFile = logFolder + QStringLiteral("/quillbox_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".log");
    if (log.init(logFile)) {
        log.info(QStringLiteral("Logger initialized successfully"));
        log.info(QStringLiteral("Log file: %1").arg(logFile));
    } else {
        std::fputs("Failed to initialize logger\n", stderr);
    }

    log.info(QStringLiteral("Application starting..."));
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);

    const QString keptSettings = settings::keepDamagedStoreAside(
        platform::settingsFilePath(QCoreApplication::organizationName(), QCoreApplication::applicationName()));
    if (!keptSettings.isEmpty())
        log.warning(QStringLiteral("The settings file was damaged; kept a copy as %1").arg(keptSettings));
    auto store = settings::openSettings();
    platform::setScreenCastTokenStore(
        [] { return settings::openSettings()->value(settings::key::screenCastToken).toString(); },
        [](const QString &token) { settings::openSettings()->setValue(settings::key::screenCastToken, token); });

    // Shared with the main window; deleting it also takes it off the application's children.
    auto translator = std::make_shared<SCTranslator>(&app);
    if (store->contains(settings::key::language)) {
        installLanguage(*translator, store->value(settings::key::language).toString(), log);
    } else {
        const QString system = QLocale::system().name();
        log.info(QStringLiteral("System locale: %1").arg(system));
        installLanguage(*translator, system, log);
    }

    log.info(QStringLiteral("Creating main window..."));
    auto window = std::make_unique<SCMainWindow>();
    window->setTranslator(translator);
    window->setDamagedSettingsCopy(keptSettings);
    window->show();
    log.info(QStringLiteral("Main window displayed"));

    // A logout, a shutdown or Ctrl+C ends the program as a close does: a
    // recording is stopped and its file completed first.
    platform::watchTerminationRequests(window.get(), [w = window.get(), &log](int signal) {
        log.info(QStringLiteral("Asked to end (%1)").arg(signal));
        // A close the window accepts ends the program even before the engine is
        // up (the last-window rule alone did not quit then); one it refuses (a
        // recording being finished) comes again once the file is complete.
        if (w->close())
            QCoreApplication::quit();
    });

    // The desktop session ending: Windows asks (WM_QUERYENDSESSION) and ends
    // the process right after WM_ENDSESSION; an X11 session manager asks before
    // its logout. Qt passes both on as a request to commit data, so the
    // recording is finished before the answer goes back.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, window.get(), [w = window.get(), &log](QSessionManager &) {
        log.info(QStringLiteral("The session is ending"));
        w->finishRecordingNow();
    }, Qt::DirectConnection);

    // The display going away (a logout, a crash of the X server) ends the
    // program too, but Qt would end it at once, tearing down what the
    // engine's threads still use: the recording is finished without the
    // display and the process ends with nothing else torn down.
    const bool displayWatched = platform::watchDisplayLoss([w = window.get(), &log, &guard] {
        log.warning(QStringLiteral("The connection to the display was lost; ending"));
        const bool complete = w->finishWithoutDisplay();
        guard.release();
        log.info(QStringLiteral("Application exiting..."));
        return complete ? 0 : 1;
    });
    if (!displayWatched)
        log.warning(QStringLiteral("Cannot watch the connection to the display"));

    // The engine starts from the event loop, once the window is on screen.
    commandTarget = window.get();
    QTimer::singleShot(10, window.get(), [w = window.get(), &engineUp, &pendingCommands] {
        w->initializeObs();
        engineUp = true;
        for (const platform::InstanceCommand command : std::exchange(pendingCommands, {}))
            w->runInstanceCommand(command);
    });

    if (guard.isAttached()) {
        const quint64 handle = window->window()->internalWinId();
        guard.store(handle, platform::currentProcessId());
        log.info(QStringLiteral("Stored window handle and process ID in shared memory"));
    }

    const int code = QApplication::exec();

    log.info(QStringLiteral("Application exiting..."));
    guard.release();
    window.reset();
    translator.reset();
    store.reset();
    return code;
}
