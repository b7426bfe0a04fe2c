#include "fakes/FileBytes.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// A store larger than the memory there is: read and saved by a driver under a limit of its address space
// (prlimit), it is refused as a file that cannot be read, or read line by line, never an abort.
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool addressSanitizer = true;
#else
constexpr bool addressSanitizer = false;
#endif
#else
constexpr bool addressSanitizer = false;
#endif

constexpr qint64 megabyte = 1 << 20;

// About size bytes of lines (of keys each another when line is empty), and the key "a:\LAST" at the end.
QByteArray storeOf(qint64 size, const QByteArray& line)
{
    QByteArray bytes = "[Lablix]\r\n";
    bytes.reserve(size + 64);
    for (qint64 i = 0; bytes.size() < size; ++i)
        bytes += line.isEmpty() ? QByteArray::number(i, 36) + "=d\r\n" : line;
    return bytes + "a:\\LAST=the end\r\n";
}

} // namespace

class TestStoreMemory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void refusedNotAborted_data();
    void refusedNotAborted();

private:
    QString driver() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/store_memory_driver"); }
    qint64 m_footprint = 0;
    QString m_prlimit;
};

void TestStoreMemory::initTestCase()
{
    if (addressSanitizer)
        QSKIP("AddressSanitizer reserves more address space than any limit here leaves");
    m_prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (m_prlimit.isEmpty())
        QSKIP("prlimit (util-linux) is not installed");
    QProcess probe;
    probe.start(driver(), {QStringLiteral("footprint")});
    QVERIFY(probe.waitForFinished(60000));
    m_footprint = probe.readAllStandardOutput().trimmed().toLongLong();
    QVERIFY(m_footprint > 0);
}

void TestStoreMemory::refusedNotAborted_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<QByteArray>("line"); // the store's lines; empty: keys, each another
    QTest::addColumn<qint64>("headroom"); // beyond the driver's footprint at start
    QTest::addColumn<QString>("action");  // lookup or save
    QTest::addColumn<QString>("answers"); // what may come: unreadable, found, saved, not saved (| between)

    const QByteArray keys;
    // The whole file cannot be held: a clear refusal, as a store that cannot be read.
    QTest::newRow("store larger than the memory left") << 48 * megabyte << keys << 24 * megabyte << "lookup"
                                                       << "unreadable";
    QTest::newRow("save into a store larger than the memory left") << 48 * megabyte << keys << 24 * megabyte << "save"
                                                                   << "not saved";
    // The file fits, the index of its many keys does not: the look-up reads line by line.
    QTest::newRow("store that fits, its index does not") << 24 * megabyte << keys << 30 * megabyte << "lookup"
                                                         << "found";
    // One key over and over is indexed once.
    QTest::newRow("store of lines '=' with room for little more than itself")
        << 24 * megabyte << QByteArray("=\r\n") << 30 * megabyte << "lookup"
        << "found";
    // A save needs a second copy of the file: refused, or done, but never an abort.
    QTest::newRow("save where the file fits once") << 24 * megabyte << keys << 30 * megabyte << "save"
                                                   << "not saved|saved";
}

void TestStoreMemory::refusedNotAborted()
{
    QFETCH(qint64, fileSize);
    QFETCH(QByteArray, line);
    QFETCH(qint64, headroom);
    QFETCH(QString, action);
    QFETCH(QString, answers);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Lablix.INI"));
    const QByteArray bytes = storeOf(fileSize, line);
    QVERIFY(writeBytes(path, bytes));

    QStringList args{QStringLiteral("--as=%1").arg(m_footprint + headroom), driver(), action, path,
                     QStringLiteral("a:\\last")};
    if (action == u"save")
        args << QStringLiteral("new");
    QProcess run;
    run.start(m_prlimit, args);
    QVERIFY(run.waitForFinished(120000));
    const QByteArray out = run.readAllStandardOutput().trimmed();
    const QByteArray err = run.readAllStandardError();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit, err.constData());
    QString answer;
    switch (run.exitCode()) {
    case 0:
        answer = action == u"save" ? QStringLiteral("saved") : QStringLiteral("found");
        if (action == u"lookup")
            QCOMPARE(out, QByteArray("found the end"));
        break;
    case 3:
        answer = QStringLiteral("unreadable");
        break;
    case 5:
        answer = QStringLiteral("not saved");
        break;
    default:
        QFAIL(qPrintable(
            QStringLiteral("exit %1: %2 %3").arg(run.exitCode()).arg(QString::fromUtf8(out), QString::fromUtf8(err))));
    }
    QVERIFY2(answers.split(u'|').contains(answer), qPrintable(answer));
    // A save that did not happen left the file as it was; one that did holds the value.
    const QByteArray after = bytesOf(path);
    if (answer == u"saved") {
        QByteArray expected = bytes;
        expected.replace("a:\\LAST=the end", "a:\\LAST=new");
        QVERIFY(after == expected);
    } else {
        QVERIFY(after == bytes);
    }
}

QTEST_GUILESS_MAIN(TestStoreMemory)
#include "TestStoreMemory.moc"
