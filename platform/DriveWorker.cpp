#include "platform/DriveWorker.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
    DriveWorker::Job job;
    int slot = DriveWorker::noSlot;
};

} // namespace

struct DriveWorker::Queue {
    std::mutex mutex;
    std::condition_variable wake;  // a request came, or the worker is to stop
    std::condition_variable ended; // a request ended
    std::deque<Entry> entries;
    bool running = false;
    bool stopping = false;
    bool finished = false; // the thread has left its loop
    Clock::time_point runningSince;

    void loop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !entries.empty(); });
            if (entries.empty())
                break;
            Entry entry = std::move(entries.front());
            entries.pop_front();
            running = true;
            runningSince = Clock::now();
            lock.unlock();
            entry.job();
            // What the request captured goes before the worker says it ended.
            entry.job = nullptr;
            lock.lock();
            running = false;
            ended.notify_all();
        }
        finished = true;
        ended.notify_all();
    }
};

DriveWorker::DriveWorker(QString name) : m_name(std::move(name)), m_queue(std::make_shared<Queue>())
{
    // The thread holds the queue too: let go, it can still finish its request safely.
    std::thread([queue = m_queue] { queue->loop(); }).detach();
}

DriveWorker::~DriveWorker()
{
    std::unique_lock lock(m_queue->mutex);
    // Reads for a window that is going are not wanted any more; saves still go to the medium.
    std::erase_if(m_queue->entries, [](const Entry& entry) { return entry.slot != noSlot; });
    m_queue->stopping = true;
    m_queue->wake.notify_all();
    // A request stuck in the kernel must not keep the program from quitting.
    m_queue->ended.wait_for(lock, std::chrono::seconds(1), [this] { return m_queue->finished; });
}

void DriveWorker::post(Job job, int slot)
{
    std::lock_guard lock(m_queue->mutex);
    if (slot != noSlot)
        std::erase_if(m_queue->entries, [slot](const Entry& entry) { return entry.slot == slot; });
    m_queue->entries.push_back({std::move(job), slot});
    m_queue->wake.notify_one();
}

void DriveWorker::dropQueued(int slot)
{
    std::lock_guard lock(m_queue->mutex);
    std::erase_if(m_queue->entries, [slot](const Entry& entry) { return entry.slot == slot; });
}

bool DriveWorker::waitIdle(int ms)
{
    std::unique_lock lock(m_queue->mutex);
    return m_queue->ended.wait_for(lock, std::chrono::milliseconds(ms),
                                   [this] { return !m_queue->running && m_queue->entries.empty(); });
}

qint64 DriveWorker::runningMs() const
{
    std::lock_guard lock(m_queue->mutex);
    if (!m_queue->running)
        return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_queue->runningSince).count();
}

bool DriveWorker::idle() const
{
    std::lock_guard lock(m_queue->mutex);
    return !m_queue->running && m_queue->entries.empty();
}
