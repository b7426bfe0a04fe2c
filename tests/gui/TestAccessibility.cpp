// What a screen reader is told about the controls: every control the keyboard can reach names itself, a
// captioned control by its caption.
#include "fakes/FileBytes.h"
#include "fakes/WindowFixture.h"
#include "platform/HelpText.h"
#include "printing/SheetSettings.h"
#include "ui/desktop/HelpWindow.h"
#include "ui/print/LabelSheetDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <memory>

namespace {
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// What a screen reader may say for a control's caption: its name, and the labels it is labelled by (a
// drop-down list on this desktop says its value as its name and its caption through that relation).
QStringList captionsTold(QWidget* widget)
{
    QStringList told;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (!face)
        return told;
    told.append(face->text(QAccessible::Name));
    const auto relations = face->relations(QAccessible::Label);
    for (const auto& [other, relation] : relations)
        told.append(other->text(QAccessible::Name));
    for (QString& text : told)
        if (text.endsWith(QLatin1Char(':')))
            text.chop(1);
    return told;
}

// The controls under root that the keyboard can reach as the user sees them: shown, taking the focus
// themselves (not passing it to another), enabled or not.
QList<QWidget*> focusableControls(QWidget* root)
{
    QList<QWidget*> found;
    const QList<QWidget*> all = root->findChildren<QWidget*>();
    for (QWidget* widget : all)
        if (widget->focusPolicy() != Qt::NoFocus && !widget->focusProxy() && widget->isVisibleTo(root) &&
            widget->window() == root)
            found.append(widget);
    return found;
}
} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyControlHasAName_data();
    void everyControlHasAName();
    void captionedControlsTakeTheirCaption_data();
    void captionedControlsTakeTheirCaption();

private:
    WindowFixture m_ui;
};

void TestAccessibility::init()
{
    m_ui.init();
}

void TestAccessibility::cleanup()
{
    m_ui.cleanup();
}

void TestAccessibility::everyControlHasAName_data()
{
    // Each row builds one window as the user meets it and hands it over shown.
    using Open = std::function<QWidget*(TestAccessibility*)>;
    QTest::addColumn<Open>("open");
    QTest::addColumn<int>("atLeast"); // a window with fewer controls than that was not built as meant
    QTest::newRow("Files page") << Open([](TestAccessibility* test) -> QWidget* {
        test->m_ui.start();
        return test->m_ui.window.get();
    }) << 5;
    QTest::newRow("Print page") << Open([](TestAccessibility* test) -> QWidget* {
        test->m_ui.start();
        test->m_ui.child<QTabBar>("tabBar")->setCurrentIndex(1);
        return test->m_ui.window.get();
    }) << 6;
    QTest::newRow("Label Sheet dialog") << Open([](TestAccessibility* test) -> QWidget* {
        test->m_ui.start();
        auto* dialog = new LabelSheetDialog(
            SheetChoice{}, [](const SheetChoice&) {}, test->m_ui.window.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        return dialog;
    }) << 5;
    QTest::newRow("help window") << Open([](TestAccessibility* test) -> QWidget* {
        test->m_ui.start();
        const QString path = test->m_ui.fakes->path(QStringLiteral("program/LABLIX.HLP"));
        if (!writeBytes(path, "Help\n"))
            return nullptr;
        auto* help = new HelpWindow(test->m_ui.window.get());
        help->showText(readHelpText(path).value_or(QString()));
        return help;
    }) << 2;
}

void TestAccessibility::everyControlHasAName()
{
    using Open = std::function<QWidget*(TestAccessibility*)>;
    QFETCH(Open, open);
    QFETCH(int, atLeast);
    QWidget* window = open(this);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QList<QWidget*> controls = focusableControls(window);
    QVERIFY2(controls.size() >= atLeast, qPrintable(QString::number(controls.size())));
    QStringList unnamed;
    for (QWidget* control : controls)
        if (accessibleName(control).trimmed().isEmpty())
            unnamed.append(QStringLiteral("%1 (%2)").arg(control->objectName(), control->metaObject()->className()));
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

void TestAccessibility::captionedControlsTakeTheirCaption_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("file list") << "filList"
                               << "Files";
    QTest::newRow("drive selector") << "drvDrive"
                                    << "Drive";
    QTest::newRow("folder list") << "dirDirectory"
                                 << "Directories";
    QTest::newRow("description box") << "txtDesc"
                                     << "Description";
    QTest::newRow("font list, captioned by its frame") << "List1"
                                                       << "Select a font to use";
    QTest::newRow("font size") << "cmbSize"
                               << "Font Size";
    QTest::newRow("label title") << "txtTitle"
                                 << "Disk Label Title";
}

void TestAccessibility::captionedControlsTakeTheirCaption()
{
    QFETCH(QString, control);
    QFETCH(QString, name);
    m_ui.start();
    auto* widget = m_ui.window->findChild<QWidget*>(control);
    QVERIFY(widget);
    const QStringList told = captionsTold(widget);
    QVERIFY2(told.contains(name), qPrintable(told.join(QStringLiteral(" | "))));
}

QTEST_MAIN(TestAccessibility)
#include "TestAccessibility.moc"
