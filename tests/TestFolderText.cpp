/*
 * Checks how a folder's native path is written as a drive path, once for display and once as the
 * text of the current folder. Each row gives a drive letter, the drive's root and a native path,
 * and folderTexts passes them to displayPath and currentFolderText. The display form keeps the
 * case of the names; the current-folder form is lower-cased and ends in one backslash. A path that
 * is not on the drive gives an empty text in both.
 */
#include "descriptions/FolderText.h"

#include <QTest>

namespace {

// A drive standing on its own root. Only a: and b: count as diskettes, and the label is left at
// its default.
Drive drive(QChar letter, const QString& root)
{
    Drive d;
    d.letter = letter;
    d.diskette = letter == u'a' || letter == u'b';
    d.root = root;
    d.currentFolder = root;
    return d;
}

} // namespace

class TestFolderText : public QObject {
    Q_OBJECT

private slots:
    void folderTexts_data();
    void folderTexts();
};

void TestFolderText::folderTexts_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("nativePath");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("current");

    QTest::newRow("c: root of the machine") << QChar(u'c') << "/"
                                            << "/"
                                            << "c:\\"
                                            << "c:\\";
    QTest::newRow("c: a folder") << QChar(u'c') << "/"
                                 << "/home"
                                 << "c:\\home"
                                 << "c:\\home\\";
    // The same path gives two spellings: "Docs" stays as it is for display and becomes "docs" in
    // the current-folder text.
    QTest::newRow("c: nested, upper case kept in display") << QChar(u'c') << "/"
                                                           << "/Home/Docs/Old"
                                                           << "c:\\Home\\Docs\\Old"
                                                           << "c:\\home\\docs\\old\\";
    // At the root the two texts are equal, since "a:\" already ends in the backslash that the
    // current-folder text needs; a second one must not be added.
    QTest::newRow("mapped root itself") << QChar(u'a') << "/media/floppy"
                                        << "/media/floppy"
                                        << "a:\\"
                                        << "a:\\";
    QTest::newRow("mapped root with trailing slash") << QChar(u'a') << "/media/floppy"
                                                     << "/media/floppy/"
                                                     << "a:\\"
                                                     << "a:\\";
    QTest::newRow("folder below mapped root") << QChar(u'a') << "/media/floppy"
                                              << "/media/floppy/SUB"
                                              << "a:\\SUB"
                                              << "a:\\sub\\";
    QTest::newRow("nested below mapped root") << QChar(u'b') << "/tmp/disk"
                                              << "/tmp/disk/One/Two/THREE"
                                              << "b:\\One\\Two\\THREE"
                                              << "b:\\one\\two\\three\\";
    // Doubled slashes occur both inside the root's part and below it, so the path has to be tidied
    // before it is compared with the root "/media/floppy".
    QTest::newRow("doubled slashes are one") << QChar(u'a') << "/media/floppy"
                                             << "/media//floppy//Sub"
                                             << "a:\\Sub"
                                             << "a:\\sub\\";
    QTest::newRow("mixed case lower-cased") << QChar(u'e') << "/mnt/usb"
                                            << "/mnt/usb/MiXeD CaSe"
                                            << "e:\\MiXeD CaSe"
                                            << "e:\\mixed case\\";
    // Lower-casing must reach beyond ASCII: Ä becomes ä and the Greek capitals become small
    // letters, while the display text keeps them as given.
    QTest::newRow("non-ASCII lower-cased")
        << QChar(u'a') << "/media/floppy" << QString::fromUtf8("/media/floppy/ÄRGER/ΣΟΦΙΑ")
        << QString::fromUtf8("a:\\ÄRGER\\ΣΟΦΙΑ") << QString::fromUtf8("a:\\ärger\\σοφια\\");
    QTest::newRow("non-ASCII root") << QChar(u'd') << QString::fromUtf8("/media/Ünïcode")
                                    << QString::fromUtf8("/media/Ünïcode/Ña") << QString::fromUtf8("d:\\Ña")
                                    << QString::fromUtf8("d:\\ña\\");
    // "/media/floppy2/x" starts with the characters of "/media/floppy", but the next one is not a
    // slash, so it lies beside the root and not below it.
    QTest::newRow("name sharing the root's prefix is not on the drive") << QChar(u'a') << "/media/floppy"
                                                                        << "/media/floppy2/x" << QString() << QString();
    QTest::newRow("folder above the root is not on the drive") << QChar(u'a') << "/media/floppy"
                                                               << "/media" << QString() << QString();
    QTest::newRow("drive without root") << QChar(u'a') << QString() << "/media/floppy" << QString() << QString();
    // The root "/" would seem to hold any path, yet "home" has no leading slash and so names no
    // place on c:.
    QTest::newRow("relative path is not on c:") << QChar(u'c') << "/"
                                                << "home" << QString() << QString();
}

void TestFolderText::folderTexts()
{
    QFETCH(QChar, letter);
    QFETCH(QString, root);
    QFETCH(QString, nativePath);
    QFETCH(QString, display);
    QFETCH(QString, current);

    const Drive d = drive(letter, root);
    QCOMPARE(displayPath(d, nativePath), display);
    QCOMPARE(currentFolderText(d, nativePath), current);
    // An empty text means the folder is not on the drive and has no ending to check. For the
    // others this holds the rule apart from the expected strings: one closing backslash, not two.
    if (!current.isEmpty()) {
        QVERIFY(current.endsWith(QLatin1Char('\\')));
        QVERIFY(!current.endsWith(QStringLiteral("\\\\")));
    }
}

// The functions under test work on strings alone, so no application object is created.
QTEST_APPLESS_MAIN(TestFolderText)
#include "TestFolderText.moc"
