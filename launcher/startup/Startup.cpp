// SPDX-License-Identifier: MIT
#include "launcher/startup/Startup.h"

#include "launcher/startup/ApplicationIcon.h"
#include "launcher/startup/Translation.h"
#include "launcher/window/LauncherMain.h"
#include "launcher/window/StandardError.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// The texts' context in the catalogues: Startup::tr("...").
struct Startup {
    Q_DECLARE_TR_FUNCTIONS(Startup)
};

constexpr bool SameText(const char* first, const char* second) {
    while (*first != '\0' && *first == *second) {
        ++first;
        ++second;
    }
    return *first == *second;
}

// What the launcher does, in the words the project describes it with (CMakeLists.txt), for the
// help's first line.
constexpr const char* Description =
    QT_TRANSLATE_NOOP("Startup", "Choose the Quillmere 3D engine's start-up settings and start it");
static_assert(SameText(Description, QUILLMERE_DESCRIPTION),
              "the help describes the launcher as the project does");

// Qt's descriptions of its standard options, translated in the launcher's catalogues too: Qt's own
// catalogue of a language may lack them (French, in Qt 6.4 and 6.8), and the launcher's is asked
// first.
[[maybe_unused]] constexpr const char* StandardOptions[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help on commandline options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help including Qt specific options."),
    // --help-all's line as Qt 6.8 words it (Debian 13), which its French catalogue lacks.
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays help, including generic Qt options."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Displays version information."),
};

QStringList Arguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    return arguments;
}

// The launcher's own options are the standard ones. Qt's options are written with one dash
// (-platform, -style, -reverse), so a dash and a word is read as one option, never as a run of
// one-letter ones (-reverse would hold -v).
void DescribeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        Startup::tr("%1.\n\n"
                    "Run it in the engine's folder: it shows the settings of\n"
                    "data/stdconfig/engine.ini there, and Launch writes them back and starts\n"
                    "the engine. It takes no arguments of its own; Qt's options, such as\n"
                    "-platform NAME and -style NAME, are accepted (--help-all lists them).")
            .arg(Startup::tr(Description)));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
}

// --help, --help-all and --version print their text and end the program with status 0. They
// need no display: the help is made with a core application, and the help with Qt's options,
// which only a GUI application knows, with one drawn off screen. The help is in the language
// loaded, Qt's own lines too; the options are described again once the application has the
// catalogues, as Qt's descriptions of its standard options are translated when they are added.
void AnswerStandardOptions(int argc, char* argv[], const Translation& translation) {
    QCommandLineParser parser;
    DescribeOptions(parser);
    // Anything else is Qt's or is ignored once the window's application has taken Qt's out.
    parser.parse(Arguments(argc, argv));
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (parser.isSet(QStringLiteral("help-all"))) {
        char offscreen[] = "offscreen";
        char platformOption[] = "-platform";
        char* helpArguments[] = {argv[0], platformOption, offscreen, nullptr};
        int helpCount = 3;
        // Nothing but the help: no notes about the desktop the help is not drawn on.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        QApplication help(helpCount, helpArguments);
        translation.Install();
        QCommandLineParser translated;
        DescribeOptions(translated);
        translated.process(
            QStringList{QString::fromLocal8Bit(argv[0]), QStringLiteral("--help-all")});
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QCoreApplication help(argc, argv);
        translation.Install();
        QCommandLineParser translated;
        DescribeOptions(translated);
        translated.showHelp(EXIT_SUCCESS);
    }
}

bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// An X server is named by DISPLAY or by the -display option of the X11 platform.
bool XDisplayNamed(const QStringList& arguments) {
    return IsSet("DISPLAY") || arguments.contains(QLatin1String("-display")) ||
           arguments.contains(QLatin1String("--display"));
}

// A Wayland compositor is named by WAYLAND_DISPLAY or handed over as WAYLAND_SOCKET; without
// either, clients try the socket wayland-0 in XDG_RUNTIME_DIR.
bool WaylandDisplayNamed() {
    if (IsSet("WAYLAND_DISPLAY") || IsSet("WAYLAND_SOCKET"))
        return true;
    return IsSet("XDG_RUNTIME_DIR") &&
           QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1String("/wayland-0"));
}

// The platform named on the command line, as Qt reads it: the value of the last -platform
// (or --platform); the values of Qt's other options that take one are skipped.
std::optional<QByteArray> PlatformArgument(int argc, char* argv[]) {
    std::optional<QByteArray> platform;
    for (int index = 1; index < argc; ++index) {
        QByteArray argument = argv[index];
        if (!argument.startsWith('-'))
            continue;
        if (argument.startsWith("--"))
            argument.remove(0, 1);
        if (argument == "-platform" && index + 1 < argc)
            platform = QByteArray(argv[++index]);
        else if (argument == "-platformpluginpath" || argument == "-platformtheme" ||
                 argument == "-qwindowgeometry" || argument == "-qwindowtitle" ||
                 argument == "-qwindowicon")
            ++index;
    }
    return platform;
}

// Whether one of the platforms Qt will try can open a window. Qt tries the platform named by
// -platform, else by QT_QPA_PLATFORM, else Wayland in a Wayland session and then X11; a name
// may list several, separated by ';', each with its options after ':'. Only X11 and Wayland
// need a display; any other platform (offscreen, vnc, eglfs ...) is left to Qt to try.
bool DisplayReachable(int argc, char* argv[]) {
    QByteArray platforms;
    if (const std::optional<QByteArray> named = PlatformArgument(argc, argv))
        platforms = *named;
    else if (IsSet("QT_QPA_PLATFORM"))
        platforms = qgetenv("QT_QPA_PLATFORM");
    else if (IsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        platforms = "wayland;xcb";
    else
        platforms = "xcb";

    const QStringList arguments = Arguments(argc, argv);
    for (const QByteArray& platform : platforms.split(';')) {
        const QByteArray plugin = platform.split(':').constFirst().trimmed().toLower();
        if (plugin == "xcb") {
            if (XDisplayNamed(arguments))
                return true;
        } else if (plugin.startsWith("wayland")) {
            if (WaylandDisplayNamed())
                return true;
        } else {
            return true;
        }
    }
    return false;
}

} // namespace

int RunLauncher(int& argc, char* argv[]) {
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMERE_VERSION));
    // The desktop's language; in English nothing is loaded. It outlives the application, which
    // holds its catalogues.
    Translation translation;
    translation.Load(QLocale::system().uiLanguages());
    // Without arguments there is no option to answer: the parser and its texts are left alone.
    if (argc > 1)
        AnswerStandardOptions(argc, argv, translation);
    // Qt would end the program with an abort and a page about its plugins.
    if (!DisplayReachable(argc, argv)) {
        PrintToStandardError(translation.Translate(
            "Startup", QT_TRANSLATE_NOOP("Startup", "no display to open the window on: set "
                                                    "DISPLAY or WAYLAND_DISPLAY, or start the "
                                                    "launcher from a desktop session.")));
        return 1;
    }

    QApplication application(argc, argv);
    translation.Install();
    // What is left once Qt has taken its own options out.
    const QStringList ignored = QApplication::arguments().mid(1);
    if (!ignored.isEmpty())
        PrintToStandardError(
            Startup::tr("ignoring \"%1\": the launcher takes no arguments of its own "
                        "(see --help).")
                .arg(ignored.join(QLatin1String("\" \""))));
    // Ties the windows to the desktop entry (the app id on Wayland), so that docks and task
    // bars find the entry's name and icon. No display name is set: Qt would append it to
    // every window caption.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopFileName));
    QApplication::setWindowIcon(ApplicationIcon(application.devicePixelRatio()));

    TForm1 Form1;
    Form1.show();
    QApplication::exec();
    return 0;
}
