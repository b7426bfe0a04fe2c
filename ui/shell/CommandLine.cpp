/*
 * Answers command line options without a window and turns a failed display start into one plain
 * line on stderr. Between beginDisplayGuard() and endDisplayGuard() guardHandler() receives Qt's
 * messages and stores them in heldMessages. A fatal message ends the process there, with a line
 * that noDisplayLine() builds from the environment and the stored texts; otherwise
 * endDisplayGuard() replays them to the handler that was installed before. heldMessages and
 * previousHandler are shared by these functions, so the two guard calls belong in pairs, begin
 * first.
 */
#include "ui/shell/CommandLine.h"

#include "catalogue/CatalogueCommands.h"
#include "platform/ProgramInfo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QTextStream>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

QString usageText()
{
    return QStringLiteral("Usage: lablix [--help | --version]\n"
                          "       lablix --find WORDS...\n"
                          "       lablix --export-catalogue FILE.csv\n"
                          "Describe the files on your diskettes and print their labels.\n"
                          "\n"
                          "  --help                       show this text and end\n"
                          "  --version                    show the program's version and end\n") +
           catalogueCommandsHelp() +
           QStringLiteral("\n"
                          "Without an option the program opens its window; it needs a graphical display.\n"
                          "The catalogue commands need none, and read the catalogue while the program runs.\n");
}

// Owns copies of the message's strings, because QMessageLogContext carries bare pointers that need
// not outlive the handler call.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
QList<HeldMessage> heldMessages;

// The window system plugins the toolkit looked for and did not find.
QList<QByteArray> missingPlugins(const QStringList& toolkitMessages)
{
    // The capture takes the name between the quotes, so a text with plugin "xcb" in it yields xcb.
    // A plugin reported twice is listed once.
    static const QRegularExpression notFound(QStringLiteral("Could not find the Qt platform plugin \"([^\"]+)\""));
    QList<QByteArray> missing;
    for (const QString& text : toolkitMessages) {
        const QRegularExpressionMatch match = notFound.match(text);
        if (match.hasMatch() && !missing.contains(match.captured(1).toUtf8()))
            missing.append(match.captured(1).toUtf8());
    }
    return missing;
}

QByteArray pluginNote(const QByteArray& plugin)
{
    QByteArray note = "the Qt platform plugin \"" + plugin + "\" is not installed";
    // A prefix test, so a variant such as wayland-egl gets the same package hint; xcb must match
    // exactly. Other plugins get the note without a package.
    if (plugin.startsWith("wayland"))
        note += " (Debian package qt6-wayland)";
    else if (plugin == "xcb")
        note += " (Debian package libqt6gui6)";
    return note;
}

void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Qt aborts the process once a handler returns from a fatal message, so this branch must not
    // return. The fatal text itself is not among those searched for missing plugins, and the held
    // messages are not printed.
    if (type == QtFatalMsg) {
        QStringList texts;
        for (const HeldMessage& held : std::as_const(heldMessages))
            texts.append(held.text);
        const QByteArray line =
            noDisplayLine({qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")}, texts) + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        // _Exit() runs no exit handlers or static destructors and need not flush streams, so the
        // line is flushed here.
        std::fflush(stderr);
        // Not abort(): a missing display is the user's situation, not a fault worth a core dump.
        std::_Exit(1);
    }
    heldMessages.append({type, context.file, context.line, context.function, context.category, text});
}

} // namespace

QByteArray noDisplayLine(const DisplaySettings& settings, const QStringList& toolkitMessages)
{
    const QList<QByteArray> missing = missingPlugins(toolkitMessages);
    // The order of the tests is the order of precedence: a platform setting hides both display
    // names, and DISPLAY comes before WAYLAND_DISPLAY.
    if (!settings.platform.isEmpty()) {
        QByteArray line = "lablix: cannot open a display on the window system \"" + settings.platform + "\"";
        // The setting may name several to try in turn, "wayland;xcb".
        for (const QByteArray& asked : settings.platform.split(';'))
            if (missing.contains(asked.trimmed()))
                return line + ": " + pluginNote(asked.trimmed());
        return line;
    }
    // The toolkit tries Wayland first where a Wayland display is named.
    const bool waylandMissing = !settings.wayland.isEmpty() && missing.contains("wayland");
    if (!settings.display.isEmpty()) {
        QByteArray line = "lablix: cannot open the display \"" + settings.display + "\"";
        if (waylandMissing)
            line += ", and for the display \"" + settings.wayland + "\" " + pluginNote("wayland");
        return line;
    }
    if (!settings.wayland.isEmpty()) {
        QByteArray line = "lablix: cannot open the display \"" + settings.wayland + "\"";
        if (waylandMissing)
            line += ": " + pluginNote("wayland");
        return line;
    }
    return "lablix: no display to open (DISPLAY is not set); start it on a desktop or under Xvfb";
}

std::optional<int> answerCommandLine(int argc, const char* const* argv)
{
    // A catalogue command comes first, and takes every argument after it as its own (--find --help looks
    // for "--help").
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (isCatalogueCommand(args)) {
        // An argument count of 1 shows Qt the program name alone, so it takes none of the
        // command's arguments for itself. QCoreApplication keeps a reference to the count, which
        // therefore has to be declared before it.
        int coreArgc = 1;
        const QCoreApplication core(coreArgc, const_cast<char**>(argv));
        QTextStream out(stdout);
        QTextStream err(stderr);
        return answerCatalogueCommand(args, out, err);
    }
    // The first of the two options decides, wherever it stands: "--version --help" prints the
    // version.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usageText().toUtf8().constData(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", titleWithVersion().toUtf8().constData());
            return 0;
        }
    }
    return std::nullopt;
}

void beginDisplayGuard()
{
    heldMessages.clear();
    previousHandler = qInstallMessageHandler(guardHandler);
}

void endDisplayGuard()
{
    // The earlier handler goes back before the replay; otherwise a message raised during it would
    // be appended to the list being walked.
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& held : std::as_const(heldMessages)) {
        // constData() of a null QByteArray points to an empty string, so null is passed on
        // explicitly and the handler sees the same absent file, function or category as in the
        // original call.
        const QMessageLogContext context(held.file.isNull() ? nullptr : held.file.constData(), held.line,
                                         held.function.isNull() ? nullptr : held.function.constData(),
                                         held.category.isNull() ? nullptr : held.category.constData());
        previousHandler(held.type, context, held.text);
    }
    heldMessages.clear();
}
