// The proxy's side of the action queue: submissions and pushes that wait
// for their server.
#include "ServerProxy.h"

#include "PushJobAction.h"
#include "SavedSubmissions.h"
#include "SubmitFileAction.h"
#include "SubmitStatus.h"
#include "WorkFlags.h"

void ServerProxy::submitFile(const SubmitPointPtr &point, const SubmittedFilePtr &job)
{
    if (!point || !job)
        return;
    // The user's own start: a failed job goes again, from byte 0.
    if (job->getStatus() == SubmitStatus::Error && !point->isSubmitting(job.get())) {
        job->setDeliveryNote(QString());
        job->setStatus(SubmitStatus::Waiting);
    }
    auto *action = new SubmitFileAction(point, job, this);
    if (action->perform() || job->getStatus() == SubmitStatus::Error) {
        delete action;
        return;
    }
    point->saveJob(job.get());
    queueSubmission(point, job, action);
}

void ServerProxy::queueSubmitFile(const SubmitPointPtr &point, const SubmittedFilePtr &job)
{
    if (!point || !job)
        return;
    queueSubmission(point, job, new SubmitFileAction(point, job, this));
}

void ServerProxy::queueSubmission(const SubmitPointPtr &point, const SubmittedFilePtr &job, IAction *action)
{
    Q_UNUSED(point);
    // One queued start per job: a second one replaces the first.
    finishSubmit(job.get());
    if (!m_actions.addAction(action)) {
        delete action; // no connection: it could never run
        return;
    }
    connect(job.get(), qOverload<SubmittedFile *>(&SubmittedFile::SubmitFinished), this,
        &ServerProxy::finishSubmit, Qt::UniqueConnection);
    m_queuedSubmissions.insert(job.get(), action);
    // An upload that ended before the connection above was made.
    if (job->getStatus() == SubmitStatus::Finished)
        finishSubmit(job.get());
}

void ServerProxy::finishSubmit(SubmittedFile *job)
{
    const QPointer<IAction> action = m_queuedSubmissions.take(job);
    if (!action)
        return;
    m_actions.removeAction(action);
    // A finished submission's action would otherwise hold its job, and the
    // job's list of files, for the rest of the run.
    action->deleteLater();
}

void ServerProxy::retryWaitingSubmissions(ServerConnection *connection)
{
    // A job that waits while its server answers (its first call was turned
    // down) is sent by the next refresh; it never left, so it goes once.
    for (const QPointer<IAction> &action : std::as_const(m_queuedSubmissions)) {
        if (action && action->connection() == connection && action->isWaiting()) {
            m_actions.performActions(connection);
            return;
        }
    }
}

void ServerProxy::performQueuedActions()
{
    if (!m_queuedSubmissions.isEmpty())
        m_actions.performAllActions();
}

PushJobAction *ServerProxy::makePushAction(ServerConnection *connection, const QString &flowId,
    const QString &checkPointId, const QString &jobId, const PushJobInfo &info)
{
    auto *action = new PushJobAction(connection, flowId, checkPointId, jobId, info, this);
    connect(action, &PushJobAction::pushFinished, this,
        [this](PushJobAction *done, bool accepted, const QString &refusal) {
            cachePushAnswered(done, accepted);
            emit pushFinished(done->jobId(), accepted, refusal);
            // A refresh that fetched the checkpoint before the push went
            // through would list the job again: a fresh list follows it.
            if (accepted)
                startUpdatingConData(done->connection(), UpdateFlags::CheckPoints);
        });
    // Whether a push whose answer was lost went through shows in the next
    // list of the checkpoint's jobs; it is not sent again.
    // Kept in the cache file only while it provably never left.
    // In the file of the server it was decided on, also after an Apply.
    connect(action, &PushJobAction::pushDeferred, this, [this](PushJobAction *waiting) {
        if (waiting->connection() && waiting->connection()->settings().enabled)
            updateCachedJob(cachePath(waiting->serverKey()), waiting->flowId(), waiting->checkPointId(),
                waiting->jobId(), waiting->pushInfo());
    });
    connect(action, &PushJobAction::pushUnanswered, this, [this](PushJobAction *done) {
        cachePushAnswered(done, false);
        startUpdatingConData(done->connection(), UpdateFlags::CheckPoints);
    });
    return action;
}

bool ServerProxy::pushJob(ServerConnection *connection, const QString &flowId, const QString &checkPointId,
    const QString &jobId, const PushJobInfo &info)
{
    PushJobAction *action = makePushAction(connection, flowId, checkPointId, jobId, info);
    if (action->perform()) {
        delete action;
        return true;
    }
    const bool started = action->state() == PushJobAction::State::Pushing;
    if (!m_actions.addAction(action)) {
        delete action;
        return started;
    }
    if (!started)
        updateCachedJob(connection, flowId, checkPointId, jobId, info);
    return started;
}

void ServerProxy::queuePushJob(ServerConnection *connection, const QString &flowId,
    const QString &checkPointId, const QString &jobId, const PushJobInfo &info)
{
    // A file read again once the connection points back at its server may
    // name a push that is still queued from before.
    for (IAction *queued : m_actions.actions()) {
        const auto *push = qobject_cast<const PushJobAction *>(queued);
        if (push && push->connection() == connection && push->madeForCurrentServer()
            && push->flowId() == flowId && push->checkPointId() == checkPointId && push->jobId() == jobId)
            return;
    }
    PushJobAction *action = makePushAction(connection, flowId, checkPointId, jobId, info);
    if (!m_actions.addAction(action))
        delete action;
}

int ServerProxy::parkWork(
    ServerConnection *connection, const ServerConnection::ServerKey &before, int *onTheWay)
{
    int pushes = 0;
    for (IAction *action : m_actions.actions()) {
        if (action->connection() != connection || action->madeForCurrentServer())
            continue;
        if (auto *push = qobject_cast<PushJobAction *>(action)) {
            // One on its way is settled by its answer; come back unsent,
            // it waits in that server's file.
            if (push->state() != PushJobAction::State::Waiting) {
                *onTheWay += push->state() == PushJobAction::State::Pushing;
                continue;
            }
            if (push->pushInfo().push) {
                ++pushes;
                updateCachedJob(
                    cachePath(before), push->flowId(), push->checkPointId(), push->jobId(), push->pushInfo());
            }
        } else if (auto *submit = qobject_cast<SubmitFileAction *>(action)) {
            const SubmittedFilePtr job = submit->submittedFile();
            const SubmitPointPtr point = submit->submitPoint();
            if (job && point
                && (point->isSubmitting(job.get()) || job->getStatus() == SubmitStatus::Uploading
                    || job->getStatus() == SubmitStatus::Verifying)) {
                ++*onTheWay;
                continue;
            }
            m_queuedSubmissions.remove(job.get());
        } else {
            continue;
        }
        // Its saved entry or its mark in the old server's file keeps it.
        m_actions.removeAction(action);
        action->deleteLater();
    }
    return pushes;
}

int ServerProxy::waitingJobCount(const ServerConnection::ServerKey &key) const
{
    // Saved and waiting, less the ones whose upload runs and settles alone.
    int count = 0;
    for (const SavedSubmissions::SavedJob &saved : SavedSubmissions::jobsOf(key.host, key.port, key.user)) {
        if (saved.status == SubmitStatus::Waiting || saved.status == SubmitStatus::WaitingConnection)
            count += isQueuedSavedJob(saved.group, saved.number) ? 0 : 1;
    }
    return count;
}

bool ServerProxy::isQueuedSavedJob(const QString &group, int number) const
{
    for (auto it = m_queuedSubmissions.cbegin(); it != m_queuedSubmissions.cend(); ++it) {
        if (it.value() && it.key()->getJobNumber() == number && it.key()->savedGroup() == group)
            return true;
    }
    return false;
}

void ServerProxy::loadSavedJobs()
{
    if (m_savedJobsRead)
        return;
    m_savedJobsRead = true;
    // Read once, so that jobs made in this run are never taken for saved ones.
    takeSavedJobs(SavedSubmissions::readAll());
}

void ServerProxy::takeSavedJobs(const QList<SavedSubmissions::SavedJob> &saved)
{
    for (const SavedSubmissions::SavedJob &entry : saved) {
        if (entry.group.isEmpty() || entry.jobName.isEmpty() || entry.path.isEmpty()
            || isQueuedSavedJob(entry.group, entry.number))
            continue;
        bool pending = false;
        for (const SavedSubmissions::SavedJob &held : std::as_const(m_savedJobs))
            pending = pending || (held.group == entry.group && held.number == entry.number);
        if (!pending)
            m_savedJobs.append(entry);
    }
    restoreSavedJobs();
}

SubmitPointPtr ServerProxy::savedJobPoint(const SavedSubmissions::SavedJob &saved) const
{
    for (const ServerConnectionPtr &connection : connections()) {
        // The server as applied, whatever the form holds.
        const ServerConnection::ServerKey key = connection->serverKey();
        for (const FlowPtr &flow : getFlows(connection.get())) {
            for (const SubmitPointPtr &point : getSubmitPoints(flow)) {
                if (point
                    && saved.belongsTo(key.host, key.port, key.user, point->getFlowId(), point->getId()))
                    return point;
            }
        }
    }
    return SubmitPointPtr();
}

void ServerProxy::restoreSavedJobs()
{
    bool queued = false;
    for (auto it = m_savedJobs.begin(); it != m_savedJobs.end();) {
        // One saved entry is one job: restored on the first point that fits.
        const SubmitPointPtr point = savedJobPoint(*it);
        if (!point) {
            ++it;
            continue;
        }
        const SubmittedFilePtr job = point->restoreJob(*it);
        if (job && job->getStatus() == SubmitStatus::WaitingConnection) {
            queueSubmitFile(point, job);
            queued = true;
        }
        it = m_savedJobs.erase(it);
    }
    if (queued)
        performQueuedActions();
}
