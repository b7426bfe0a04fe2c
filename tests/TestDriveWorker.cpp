#include "platform/DriveWorker.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A gate a request waits at until the test opens it, as a call waits on a slow medium.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> reached = false;

    void pass()
    {
        reached = true;
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

} // namespace

// One drive's worker: its requests in order, the latest of a kind winning, and a stuck request that
// neither blocks the window's thread nor keeps the program from ending.
class TestDriveWorker : public QObject {
    Q_OBJECT
private slots:
    void requestsRunInTheOrderGiven();
    void aNewerRequestOfASlotReplacesOneNotBegun();
    void droppedRequestsNeverRun();
    void runningTimeIsToldWhileARequestIsInHand();
    void aStuckRequestIsLetGoWhenTheWorkerEnds();
    void savesQueuedAtTheEndStillRun();
};

void TestDriveWorker::requestsRunInTheOrderGiven()
{
    DriveWorker worker(QStringLiteral("a:"));
    auto order = std::make_shared<std::vector<int>>();
    for (int i = 0; i < 50; ++i)
        worker.post([order, i] { order->push_back(i); });
    QVERIFY(worker.waitIdle(10000));
    QCOMPARE(int(order->size()), 50);
    for (int i = 0; i < 50; ++i)
        QCOMPARE((*order)[size_t(i)], i);
    QVERIFY(worker.idle());
}

void TestDriveWorker::aNewerRequestOfASlotReplacesOneNotBegun()
{
    DriveWorker worker(QStringLiteral("a:"));
    auto gate = std::make_shared<Gate>();
    auto ran = std::make_shared<std::vector<int>>();
    worker.post([gate, ran] {
        gate->pass();
        ran->push_back(0);
    });
    QTRY_VERIFY(gate->reached);
    // Three look-ups while the drive is busy, and a save between them that must not be lost.
    worker.post([ran] { ran->push_back(1); }, 7);
    worker.post([ran] { ran->push_back(2); }, 7);
    worker.post([ran] { ran->push_back(9); });
    worker.post([ran] { ran->push_back(3); }, 7);
    gate->release();
    QVERIFY(worker.waitIdle(10000));
    QCOMPARE(*ran, (std::vector<int>{0, 9, 3}));
}

void TestDriveWorker::droppedRequestsNeverRun()
{
    DriveWorker worker(QStringLiteral("a:"));
    auto gate = std::make_shared<Gate>();
    auto ran = std::make_shared<std::vector<int>>();
    worker.post([gate] { gate->pass(); });
    QTRY_VERIFY(gate->reached);
    worker.post([ran] { ran->push_back(1); }, 1);
    worker.post([ran] { ran->push_back(2); }, 2);
    worker.dropQueued(1);
    QVERIFY(!worker.idle());
    gate->release();
    QVERIFY(worker.waitIdle(10000));
    QCOMPARE(*ran, std::vector<int>{2});
}

void TestDriveWorker::runningTimeIsToldWhileARequestIsInHand()
{
    DriveWorker worker(QStringLiteral("a:"));
    QCOMPARE(worker.runningMs(), qint64(-1));
    auto gate = std::make_shared<Gate>();
    worker.post([gate] { gate->pass(); });
    QTRY_VERIFY(gate->reached);
    QVERIFY(worker.runningMs() >= 0);
    QVERIFY(!worker.waitIdle(0));
    gate->release();
    QVERIFY(worker.waitIdle(10000));
    QCOMPARE(worker.runningMs(), qint64(-1));
}

void TestDriveWorker::aStuckRequestIsLetGoWhenTheWorkerEnds()
{
    auto gate = std::make_shared<Gate>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        DriveWorker worker(QStringLiteral("a:"));
        worker.post([gate, finished] {
            gate->pass();
            *finished = true;
        });
        QTRY_VERIFY(gate->reached);
    } // the worker ends with its request still in the kernel, as it were
    QVERIFY(!*finished);
    // The request it let go still finishes safely on its own.
    gate->release();
    QTRY_VERIFY(*finished);
}

void TestDriveWorker::savesQueuedAtTheEndStillRun()
{
    auto gate = std::make_shared<Gate>();
    auto ran = std::make_shared<std::vector<int>>();
    auto mutex = std::make_shared<std::mutex>();
    {
        DriveWorker worker(QStringLiteral("a:"));
        worker.post([gate] { gate->pass(); });
        QTRY_VERIFY(gate->reached);
        worker.post([ran, mutex] {
            const std::lock_guard lock(*mutex);
            ran->push_back(1);
        }); // a save
        worker.post(
            [ran, mutex] {
                const std::lock_guard lock(*mutex);
                ran->push_back(2);
            },
            5); // a read nobody waits for any more
    }           // the worker ends while its first request is still in hand
    gate->release();
    QTRY_VERIFY([&] {
        const std::lock_guard lock(*mutex);
        return !ran->empty();
    }());
    QTest::qWait(50);
    const std::lock_guard lock(*mutex);
    QCOMPARE(*ran, std::vector<int>{1});
}

QTEST_MAIN(TestDriveWorker)
#include "TestDriveWorker.moc"
