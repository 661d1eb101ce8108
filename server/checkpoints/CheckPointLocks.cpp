// A checkpoint's job locks: lock calls, releases, and the locks whose
// answer was lost, looked for until the server shows what became of them.
#include "CheckPoint.h"

#include "JobLockCheck.h"
#include "ServerConnection.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <limits>
#include <memory>

namespace {

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

bool CheckPoint::lockJob(const QString &jobId, int lockMode)
{
    ServerConnection *connection = getConnection();
    return connection && connection->setJobLockStatus(m_flowId, m_id, jobId, lockMode);
}

void CheckPoint::lockJobAsync(
    const QString &jobId, int lockMode, QObject *context, std::function<void(bool)> done)
{
    ServerConnection *connection = getConnection();
    if (!connection) {
        QMetaObject::invokeMethod(
            context ? context : this, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    // A lost lock stays looked for: this new one is told apart from it by
    // the calls and locks of this client's own.
    ++m_lockCalls[jobId];
    ++m_lockStarts[jobId];
    const QPointer<CheckPoint> self(this);
    const QPointer<QObject> caller(context ? context : this);
    const QPointer<ServerConnection> target(connection);
    const int server = connection->serverGeneration();
    // Answered to the connection: what the server may have set is looked
    // after also when the caller is gone.
    connection->setJobLockStatusAsync(m_flowId, m_id, jobId, lockMode, connection,
        [self, caller, target, server, flowId = m_flowId, id = m_id, jobId, done](
            bool isSet, bool answerLost) {
            // A lock on the server the connection has left since is not
            // looked for, nor released, on the one it points at now.
            const bool here = target && target->serverGeneration() == server;
            if (self)
                self->lockCallEnded(jobId, isSet && here, answerLost && here);
            else if (answerLost && here)
                target->releaseJobLock(flowId, id, jobId);
            if (caller)
                done(isSet && !answerLost && here);
        });
}

void CheckPoint::lockCallEnded(const QString &jobId, bool isSet, bool answerLost)
{
    auto calls = m_lockCalls.find(jobId);
    if (calls != m_lockCalls.end() && --calls.value() <= 0)
        m_lockCalls.erase(calls);
    if (isSet && !answerLost)
        m_heldLocks.insert(jobId);
    if (answerLost) {
        LostLock &lost = m_lostLocks[jobId];
        ++lost.calls;
        if (ServerConnection *connection = getConnection())
            lost.server = connection->serverGeneration();
        if (!lost.looking) {
            lost.looking = true;
            QTimer::singleShot(lostLockLookMs(), this, [this, jobId] { lookForLostLock(jobId); });
        }
    }
    // A release asked for meanwhile goes once no lock call of the job runs;
    // a lost lock it was meant for is released when it shows.
    if (!m_lockCalls.contains(jobId) && m_releaseAfterLock.remove(jobId) && m_heldLocks.contains(jobId))
        sendRelease(jobId);
}

int CheckPoint::lostLockLookMs()
{
    // The server took longer than the call's limit: looked for every half
    // of it at first.
    return qMax(100, ServerConnection::callTimeouts().userIoMs / 2);
}

int CheckPoint::lostLockLookMs(int looks)
{
    // Then less often, but for as long as the lock may still land.
    const int first = lostLockLookMs();
    if (looks < kLostLockLooks)
        return first;
    const int longest = qMax(first, ServerConnection::callTimeouts().workerIoMs);
    return qMin<qint64>(longest, qint64(first) << qMin(looks - kLostLockLooks + 1, 16));
}

void CheckPoint::lookForLostLock(const QString &jobId)
{
    ServerConnection *connection = getConnection();
    const auto it = m_lostLocks.find(jobId);
    if (it == m_lostLocks.end())
        return;
    // The server it went to can no longer be asked.
    if (!connection || connection->serverGeneration() != it->server) {
        m_lostLocks.erase(it);
        return;
    }
    const QString host = connection->host();
    const int port = connection->port();
    const QString user = QString::fromUtf8(connection->transferTarget().user);
    const Look look { nowMs(), m_lockStarts.value(jobId), m_lockCalls.contains(jobId) };
    connection->getJobLockStatusAsync(m_flowId, m_id, jobId, this,
        [this, jobId, host, port, user, look](bool answered, const QString &text) {
            if (!answered || text.isEmpty()) {
                lostLockLooked(jobId, look, answered, false, text);
                return;
            }
            // Another user's lock, taken meanwhile from this machine too,
            // is not ours to release.
            const QString holder = JobLockCheck::userOf(text);
            if (!holder.isEmpty() && holder.compare(user, Qt::CaseInsensitive) != 0) {
                lostLockLooked(jobId, look, true, true, text);
                return;
            }
            // Whose lock it is takes host look-ups: not in this thread.
            auto ours = std::make_shared<bool>(false);
            QThread *worker = QThread::create([ours, text, host, port] {
                *ours = !JobLockCheck::evaluate(text, JobLockCheck::gather(host, port)).elsewhere;
            });
            connect(worker, &QThread::finished, this,
                [this, jobId, look, ours, text] { lostLockLooked(jobId, look, true, !*ours, text); });
            connect(worker, &QThread::finished, worker, &QObject::deleteLater);
            worker->start();
        });
}

void CheckPoint::lostLockLooked(
    const QString &jobId, const Look &look, bool answered, bool elsewhere, const QString &lockText)
{
    const auto it = m_lostLocks.find(jobId);
    if (it == m_lostLocks.end())
        return;
    // What the old server showed says nothing of the new one.
    const ServerConnection *connection = getConnection();
    if (!connection || connection->serverGeneration() != it->server) {
        m_lostLocks.erase(it);
        return;
    }
    // No lock call of this client's ran while the look was out: what the
    // server showed is what the client's own answered calls left.
    const bool quiet
        = !look.lockRunning && !m_lockCalls.contains(jobId) && m_lockStarts.value(jobId) == look.lockStarts;
    const bool ours = answered && !lockText.isEmpty() && !elsewhere;
    if (quiet && answered && !ours)
        m_heldLocks.remove(jobId); // gone from the server, whoever took it
    // Shown once no own lock could show any more: a lost one landed.
    if (quiet && ours && !m_heldLocks.contains(jobId) && look.sentMs >= it->ownUntilMs) {
        sendRelease(jobId);
        if (--it->calls <= 0) {
            m_lostLocks.erase(it);
            return;
        }
    }
    // Not shown yet, or not told apart from the user's own: the lost lock
    // may still land, whatever was done meanwhile.
    QTimer::singleShot(lostLockLookMs(++it->looks), this, [this, jobId] { lookForLostLock(jobId); });
}

void CheckPoint::forgetLocksOfJobsGone(const QSet<QString> &listed)
{
    // A job the server no longer lists can be locked by no late call.
    for (auto it = m_lostLocks.begin(); it != m_lostLocks.end();)
        it = listed.contains(it.key()) ? std::next(it) : m_lostLocks.erase(it);
    m_heldLocks.removeIf([&listed](const QString &jobId) { return !listed.contains(jobId); });
    m_lockStarts.removeIf([this, &listed](const QHash<QString, int>::iterator &it) {
        return !listed.contains(it.key()) && !m_lockCalls.contains(it.key());
    });
}

void CheckPoint::lockLeftToServer(const QString &jobId)
{
    m_heldLocks.remove(jobId);
    // No late lock is told apart from it: the look goes on until the job
    // leaves the checkpoint.
    const auto lost = m_lostLocks.find(jobId);
    if (lost != m_lostLocks.end())
        lost->ownUntilMs = std::numeric_limits<qint64>::max();
}

void CheckPoint::releaseLock(const QString &jobId)
{
    if (m_lockCalls.contains(jobId)) {
        m_releaseAfterLock.insert(jobId);
        return;
    }
    // Only a lock whose answer was lost may be set: released when it shows.
    if (m_lostLocks.contains(jobId) && !m_heldLocks.contains(jobId))
        return;
    sendRelease(jobId);
}

void CheckPoint::sendRelease(const QString &jobId)
{
    // The user's lock may still show until this release has landed.
    if (m_heldLocks.remove(jobId)) {
        const auto lost = m_lostLocks.find(jobId);
        if (lost != m_lostLocks.end())
            lost->ownUntilMs = nowMs() + ServerConnection::callTimeouts().userIoMs;
    }
    // Delivered in the background: a lock left behind would keep the job
    // from everybody else.
    if (ServerConnection *connection = getConnection())
        connection->releaseJobLock(m_flowId, m_id, jobId);
}
