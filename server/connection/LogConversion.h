#pragma once

#include "LogMessage.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace ombrel {
class LoggedRecord;
} // namespace ombrel

// Turns a log reply's records into messages in a thread of its own while
// the reading thread reads the next ones: the markup of the records and
// their conversion then take the time of the slower of the two instead of
// both. Records are handed over in small groups and at most a few groups
// wait, so what waits stays small whatever the reply's size or its records'.
class LogConversion
{
public:
    LogConversion(int connectionId, quint64 budget);
    // Waits for the thread (it has at most the waiting groups left).
    ~LogConversion();
    LogConversion(const LogConversion &) = delete;
    LogConversion &operator=(const LogConversion &) = delete;

    // Takes the record's texts. False once the messages made so far cost
    // more than the budget.
    bool add(ombrel::LoggedRecord &record);
    // The messages in the order the records came, within the budget or not.
    LogBatch finish(bool *within);

private:
    struct Group
    {
        std::vector<ombrel::LoggedRecord> records;
        std::size_t characters = 0;
    };

    void hand(bool last);
    void run();

    const int m_connectionId;
    const quint64 m_budget;
    Group m_filling;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Group> m_waiting;
    std::size_t m_waitingCharacters = 0;
    bool m_ended = false;
    std::atomic<bool> m_over { false };
    LogBatch m_messages;
    std::unique_ptr<QThread> m_thread;
};
