#include "ui/shell/CommandLine.h"

#include "platform/ProgramInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

const char* const usageText = "Usage: lablix [--help | --version]\n"
                              "Describe the files on your diskettes and print their labels.\n"
                              "\n"
                              "  --help     show this text and end\n"
                              "  --version  show the program's version and end\n"
                              "\n"
                              "Without an option the program opens its window; it needs a graphical display.\n";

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

QByteArray environment(const char* name)
{
    return qgetenv(name);
}

// Says why there is no window, in one line.
QByteArray noDisplayLine()
{
    const QByteArray platform = environment("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return "lablix: cannot open a display on the window system \"" + platform + "\"";
    const QByteArray display = environment("DISPLAY");
    const QByteArray wayland = environment("WAYLAND_DISPLAY");
    if (display.isEmpty() && wayland.isEmpty())
        return "lablix: no display to open (DISPLAY is not set); start it on a desktop or under Xvfb";
    return "lablix: cannot open the display \"" + (display.isEmpty() ? wayland : display) + "\"";
}

void guardHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        const QByteArray line = noDisplayLine() + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
        // Not abort(): a missing display is the user's situation, not a fault worth a core dump.
        std::_Exit(1);
    }
    heldMessages.append({type, context.file, context.line, context.function, context.category, text});
}

} // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usageText, stdout);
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
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& held : std::as_const(heldMessages)) {
        const QMessageLogContext context(held.file.isNull() ? nullptr : held.file.constData(), held.line,
                                         held.function.isNull() ? nullptr : held.function.constData(),
                                         held.category.isNull() ? nullptr : held.category.constData());
        previousHandler(held.type, context, held.text);
    }
    heldMessages.clear();
}
