/*
 * Converts a log reply's records into messages on a low-priority thread while the caller keeps
 * reading. add moves each record's texts into the group being filled, and a full group is queued
 * by hand, which blocks while too many groups or characters wait. run takes groups off the queue
 * under the mutex, shares repeated texts through a pool and charges each message to the budget.
 * finish queues the last group, marks the end and joins the thread before giving back the
 * messages.
 */
#include "LogConversion.h"

#include "RecordCost.h"
#include "ReplyConversions.h"
#include "TextPool.h"

#include <ombrelH.h>

namespace {

// A group is handed over at this many records or characters; groups wait
// up to this many of either, or one alone whatever its size: a few MiB of
// texts, besides the record being read and the group being converted.
constexpr std::size_t kGroupSize = 256;
constexpr std::size_t kGroupCharacters = 256 * 1024;
constexpr std::size_t kMaxWaiting = 8;
constexpr std::size_t kMaxWaitingCharacters = kMaxWaiting * kGroupCharacters;

} // namespace

LogConversion::LogConversion(int connectionId, quint64 budget)
    : m_connectionId(connectionId)
    , m_budget(budget)
{
    m_filling.records.reserve(kGroupSize);
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(QStringLiteral("LogConversion"));
    m_thread->start(QThread::LowestPriority);
}

LogConversion::~LogConversion()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
    m_thread->wait();
}

bool LogConversion::add(ombrel::LoggedRecord &record)
{
    // The texts change hands; nothing is copied.
    m_filling.records.emplace_back();
    ombrel::LoggedRecord &raw = m_filling.records.back();
    raw.recId = record.recId;
    raw.timeStamp.swap(record.timeStamp);
    raw.module.swap(record.module);
    raw.serverName.swap(record.serverName);
    raw.flowName.swap(record.flowName);
    raw.jobName.swap(record.jobName);
    raw.message.swap(record.message);
    raw.type.swap(record.type);
    m_filling.characters += raw.timeStamp.size() + raw.module.size() + raw.serverName.size()
        + raw.flowName.size() + raw.jobName.size() + raw.message.size() + raw.type.size();
    if (m_filling.records.size() >= kGroupSize || m_filling.characters >= kGroupCharacters)
        hand(false);
    return !m_over.load(std::memory_order_relaxed);
}

void LogConversion::hand(bool last)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue always accepts, so one oversized group still passes. Otherwise the group
    // waits for room: with 7 groups holding 1.9M characters, a 300K group makes 2.2M, which is
    // over 2,097,152, so it waits until run takes one.
    m_changed.wait(lock, [this] {
        return m_waiting.empty() || m_ended
            || (m_waiting.size() < kMaxWaiting
                && m_waitingCharacters + m_filling.characters <= kMaxWaitingCharacters);
    });
    // On the last hand the filling group may be empty; nothing is queued then.
    if (!m_filling.records.empty()) {
        m_waitingCharacters += m_filling.characters;
        m_waiting.push_back(std::move(m_filling));
        m_filling = Group();
        m_filling.records.reserve(kGroupSize);
    }
    if (last)
        m_ended = true;
    lock.unlock();
    m_changed.notify_all();
}

LogBatch LogConversion::finish(bool *within)
{
    hand(true);
    m_thread->wait();
    *within = !m_over;
    return std::move(m_messages);
}

void LogConversion::run()
{
    RecordCost::Budget budget(m_budget);
    TextPool pool;
    for (;;) {
        Group group;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Returns only once the queue is empty, so groups handed before the end are still
            // converted.
            m_changed.wait(lock, [this] { return !m_waiting.empty() || m_ended; });
            if (m_waiting.empty())
                return;
            group = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_waitingCharacters -= group.characters;
        }
        // Wakes a hand that is waiting for room in the queue.
        m_changed.notify_all();
        // Past the budget the reply is refused: nothing more is made.
        if (m_over.load(std::memory_order_relaxed))
            continue;
        for (const ombrel::LoggedRecord &raw : group.records) {
            LogMessage message = ReplyConversions::toLogMessage(raw, m_connectionId);
            pool.share(message.module);
            pool.share(message.server);
            pool.share(message.flow);
            pool.share(message.job);
            pool.share(message.type);
            message.message.squeeze();
            const bool taken = budget.take(RecordCost::of(message));
            m_messages.append(std::move(message));
            // The message that went over the budget is still appended.
            if (!taken) {
                m_over = true;
                break;
            }
        }
    }
}
