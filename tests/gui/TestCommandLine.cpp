// The one line said when no window can be opened: which display failed, and the window system plugin that
// is not installed where that is why.
#include "ui/shell/CommandLine.h"

#include <QTest>

// Needs no window or display: each row hands over the settings and the toolkit's messages as plain
// data.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void noDisplayLine_data();
    void noDisplayLine();
};

namespace {
// What the toolkit says on the way to giving up, as it says it.
const QString waylandNotFound = QStringLiteral("Could not find the Qt platform plugin \"wayland\" in \"\"");
const QString xcbNoDisplay = QStringLiteral("could not connect to display :4242");
// This plugin was found but did not load. It must not be reported as "not installed", so rows with
// this message alone give no plugin as the reason.
const QString xcbNotLoaded =
    QStringLiteral("Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found.");
const QString waylandNoDisplay = QStringLiteral("Failed to create wl_display (No such file or directory)");
} // namespace

// A window system asked for by name is quoted in place of the displays. Otherwise the displays
// that are set are named. A plugin is mentioned only when a "could not find" message concerns
// something that was asked for.
void TestCommandLine::noDisplayLine_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("wayland");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("no display at all")
        << QByteArray() << QByteArray() << QByteArray() << QStringList{xcbNoDisplay, xcbNotLoaded}
        << QByteArray("lablix: no display to open (DISPLAY is not set); start it on a desktop or under Xvfb");
    QTest::newRow("an X display nobody serves")
        << QByteArray() << QByteArray(":4242") << QByteArray() << QStringList{xcbNoDisplay, xcbNotLoaded}
        << QByteArray("lablix: cannot open the display \":4242\"");
    // DISPLAY is empty here, so the message about the X display ends without a name, and the line
    // speaks only of the Wayland display.
    QTest::newRow("Wayland without its plugin, no XWayland")
        << QByteArray() << QByteArray() << QByteArray("wayland-0")
        << QStringList{waylandNotFound, QStringLiteral("could not connect to display "), xcbNotLoaded}
        << QByteArray("lablix: cannot open the display \"wayland-0\": the Qt platform plugin \"wayland\" is not "
                      "installed (Debian package qt6-wayland)");
    // Differs from the row above only in the first message: the plugin is there, so the line gives
    // no reason.
    QTest::newRow("Wayland with its plugin, but no compositor there")
        << QByteArray() << QByteArray() << QByteArray("wayland-0")
        << QStringList{waylandNoDisplay, QStringLiteral("could not connect to display "), xcbNotLoaded}
        << QByteArray("lablix: cannot open the display \"wayland-0\"");
    // The missing plugin explains only the Wayland display, so the line ties it to "wayland-9" and
    // not to ":4242".
    QTest::newRow("both displays named, neither opens")
        << QByteArray() << QByteArray(":4242") << QByteArray("wayland-9")
        << QStringList{waylandNotFound, xcbNoDisplay, xcbNotLoaded}
        << QByteArray("lablix: cannot open the display \":4242\", and for the display \"wayland-9\" the Qt platform "
                      "plugin \"wayland\" is not installed (Debian package qt6-wayland)");
    QTest::newRow("Wayland asked for by name, plugin missing")
        << QByteArray("wayland") << QByteArray() << QByteArray("wayland-0") << QStringList{waylandNotFound}
        << QByteArray("lablix: cannot open a display on the window system \"wayland\": the Qt platform plugin "
                      "\"wayland\" is not installed (Debian package qt6-wayland)");
    // The whole list is quoted as given, but only the plugin that was not found is named as
    // missing.
    QTest::newRow("a list of window systems, the first missing")
        << QByteArray("wayland;xcb") << QByteArray() << QByteArray("wayland-0")
        << QStringList{waylandNotFound, xcbNotLoaded}
        << QByteArray("lablix: cannot open a display on the window system \"wayland;xcb\": the Qt platform plugin "
                      "\"wayland\" is not installed (Debian package qt6-wayland)");
    // The package hint goes with the wayland plugin; for an unknown name the line ends at "not
    // installed".
    QTest::newRow("an unknown window system")
        << QByteArray("no-such-platform") << QByteArray() << QByteArray()
        << QStringList{QStringLiteral("Could not find the Qt platform plugin \"no-such-platform\" in \"\"")}
        << QByteArray("lablix: cannot open a display on the window system \"no-such-platform\": the Qt platform "
                      "plugin \"no-such-platform\" is not installed");
    QTest::newRow("X11 asked for by name, its display not there")
        << QByteArray("xcb") << QByteArray(":4242") << QByteArray() << QStringList{xcbNoDisplay, xcbNotLoaded}
        << QByteArray("lablix: cannot open a display on the window system \"xcb\"");
    // The wayland plugin is missing here too, but no Wayland display is set, so mentioning it
    // would mislead.
    QTest::newRow("a missing plugin for a display not named is not the reason")
        << QByteArray() << QByteArray(":4242") << QByteArray() << QStringList{waylandNotFound, xcbNoDisplay}
        << QByteArray("lablix: cannot open the display \":4242\"");
}

void TestCommandLine::noDisplayLine()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, wayland);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, line);
    // The leading :: picks the free function under test; without it the name would mean this
    // member function. The braces fill its first argument in the order platform, display, wayland.
    QCOMPARE(::noDisplayLine({platform, display, wayland}, messages), line);
}

// Uses a QCoreApplication, so the test also runs where no display can be opened.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
