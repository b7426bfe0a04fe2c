// A file's facts on the real file system: found, not there, or could not be read with the system's error
// number. The label leaves off a file that is not there and stops at one that could not be read, so the two
// must never be mistaken for each other.
#include "platform/LocalFileSystem.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

class TestFileFacts : public QObject {
    Q_OBJECT

private slots:
    void init();
    void kinds_data();
    void kinds();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFileFacts::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QFile file(m_dir->filePath(QStringLiteral("data.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(QByteArray(1234, 'x')), qint64(1234));
    file.close();
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("data.bin")), m_dir->filePath(QStringLiteral("link"))));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("nowhere")), m_dir->filePath(QStringLiteral("dangling"))));
    // Two links pointing at each other: asking fails, and not because nothing is there.
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("loop2")), m_dir->filePath(QStringLiteral("loop1"))));
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("loop1")), m_dir->filePath(QStringLiteral("loop2"))));
}

void TestFileFacts::kinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size"); // -1: no facts
    QTest::addColumn<bool>("notThere");
    QTest::addColumn<int>("error"); // the errno kept; 0 when found or not there

    QTest::newRow("a file") << "data.bin" << qint64(1234) << false << 0;
    QTest::newRow("a link to it") << "link" << qint64(1234) << false << 0;
    QTest::newRow("missing (ENOENT)") << "missing" << qint64(-1) << true << 0;
    QTest::newRow("a dangling link (ENOENT)") << "dangling" << qint64(-1) << true << 0;
    QTest::newRow("a file on the folder's path (ENOTDIR)") << "data.bin/inner" << qint64(-1) << true << 0;
    QTest::newRow("a loop of links (ELOOP): could not be read") << "loop1" << qint64(-1) << false << int(ELOOP);
    QTest::newRow("a name too long (ENAMETOOLONG): could not be read")
        << QString(300, QLatin1Char('n')) << qint64(-1) << false << int(ENAMETOOLONG);
}

void TestFileFacts::kinds()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, notThere);
    QFETCH(int, error);
    LocalFileSystem files;

    const FileFacts facts = files.fileFacts(m_dir->filePath(name));

    QCOMPARE(facts.has_value(), size >= 0);
    if (facts)
        QCOMPARE(facts->first, size);
    QCOMPARE(facts.notThere(), notThere);
    QCOMPARE(facts.couldNotBeRead(), error != 0);
    QCOMPARE(facts.readError, error);
}

QTEST_MAIN(TestFileFacts)
#include "TestFileFacts.moc"
