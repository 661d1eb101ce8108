// ServerProxy's side of the per-server cache files: written from what the
// proxy holds, read back for servers that cannot be reached at start, and
// patched when a push waits for its server or gets answered.
#include "ServerProxy.h"

#include "CacheWriter.h"
#include "PushJobAction.h"
#include "ServerCache.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <memory>
#include <vector>

namespace {

QString jobKey(const QString &flowId, const QString &checkPointId, const QString &jobId)
{
    return flowId + QLatin1Char('\n') + checkPointId + QLatin1Char('\n') + jobId;
}

// Each failing file is reported once per run, not at every update.
void warnOnce(const QString &path, const char *what, const QString &detail = QString())
{
    static QSet<QString> warned;
    if (warned.contains(path))
        return;
    warned.insert(path);
    qWarning("Server data cache %s: %s %s", what, qPrintable(path), qPrintable(detail));
}

} // namespace

QString ServerProxy::cachePath(const ServerConnection *connection)
{
    return cachePath(connection->serverKey());
}

QString ServerProxy::cachePath(const ServerConnection::ServerKey &key)
{
    // The server and user as applied: typing in the form moves nothing.
    return ServerCache::filePath(ServerCache::folder(), key.host, key.port, key.user);
}

QString ServerProxy::sharedCachePath(const ServerConnection::ServerKey &key)
{
    // What earlier runs wrote for every user of the server.
    return key.user.isEmpty() ? QString() : ServerCache::filePath(ServerCache::folder(), key.host, key.port);
}

bool ServerProxy::firstOfServer(const ServerConnection *connection) const
{
    const ServerConnection::ServerKey key = connection->serverKey();
    for (const ServerConnectionPtr &held : connections()) {
        const ServerConnection::ServerKey other = held->serverKey();
        if (other.host == key.host && other.port == key.port)
            return held.get() == connection;
    }
    return false;
}

void ServerProxy::saveCachedData(ServerConnection *connection, bool takenIn)
{
    if (!connection || (!connection->isOnline() && !takenIn))
        return;
    writeCachedData(connection, cachePath(connection), connection->serverKey());
    // The shared file of an earlier run whose pushes this connection took
    // lives on in its own file now; left, it would send them again.
    const QString shared = m_sharedCacheTaken.take(connection);
    if (!shared.isEmpty())
        m_cacheWriter->patch(shared, [shared] { QFile::remove(shared); });
}

void ServerProxy::writeCachedData(
    const ServerConnection *connection, const QString &path, const ServerConnection::ServerKey &key)
{
    if (!connection || path.isEmpty())
        return;

    // The pushes of this server that still wait, with what the user chose:
    // the file keeps them so that a restart sends them. One on its way may
    // have reached the server already: a restart must not send it again.
    QHash<QString, const PushJobAction *> waiting;
    for (IAction *queued : m_actions.actions()) {
        const auto *push = qobject_cast<const PushJobAction *>(queued);
        if (push && push->connection() == connection && push->serverKey().sameServer(key)
            && push->pushInfo().push && push->state() == PushJobAction::State::Waiting)
            waiting.insert(jobKey(push->flowId(), push->checkPointId(), push->jobId()), push);
    }

    ServerCache::Content content;
    for (const FlowPtr &flow : m_flows.value(connection)) {
        ServerCache::FlowEntry entry;
        entry.id = flow->id();
        entry.name = flow->name();
        const auto data = m_flowData.constFind(flow.get());
        if (data != m_flowData.cend()) {
            for (const SubmitPointPtr &point : data->submitPoints)
                entry.points.append({ point->getId(), point->getName(), point->getMetadata() });
            for (const CheckPointPtr &checkPoint : data->checkPoints) {
                ServerCache::CheckPointEntry cached;
                cached.id = checkPoint->getId();
                cached.name = checkPoint->getName();
                for (const QString &jobId : checkPoint->getJobIds()) {
                    ServerCache::Job job;
                    job.id = jobId;
                    job.data = checkPoint->getJob(jobId);
                    // Mostly none wait: no key to make for each of thousands of jobs.
                    const PushJobAction *push
                        = waiting.isEmpty() ? nullptr : waiting.value(jobKey(entry.id, cached.id, jobId));
                    if (push) {
                        const PushJobInfo info = push->pushInfo();
                        ServerCache::markWaitingPush(job, info.connectionIds, info.requiredMetadata);
                    } else if (job.data.status == CheckPointJobData::kPushWaiting) {
                        // Nothing queued any more: a restart must not send it.
                        job.data.status = 0;
                    }
                    cached.jobs.append(job);
                }
                entry.checkPoints.append(cached);
            }
        }
        content.flows.append(entry);
    }
    content.progress = m_progress.value(connection);

    m_cacheWriter->save(path, std::move(content));
}

bool ServerProxy::waitForCacheWrites(int ms)
{
    return m_cacheWriter->waitForWrites(ms);
}

struct ServerProxy::CachedFlows
{
    struct CheckPointJobs
    {
        QString id;
        QString name;
        QList<QString> jobIds;
        QMap<QString, CheckPointJobData> jobs;
        // The jobs whose push waits, with their targets.
        QList<ServerCache::Job> pushes;
    };
    struct FlowJobs
    {
        QString id;
        QString name;
        QList<ServerCache::Point> points;
        QList<CheckPointJobs> checkPoints;
    };

    QList<FlowJobs> flows;
    ProgressList progress;

    static CachedFlows from(const ServerCache::Content &content)
    {
        CachedFlows cached;
        for (const ServerCache::FlowEntry &entry : content.flows) {
            FlowJobs flow { entry.id, entry.name, entry.points, {} };
            for (const ServerCache::CheckPointEntry &checkPoint : entry.checkPoints) {
                CheckPointJobs jobs { checkPoint.id, checkPoint.name, {}, {}, {} };
                jobs.jobIds.reserve(checkPoint.jobs.size());
                for (const ServerCache::Job &job : checkPoint.jobs) {
                    // A repeated id keeps its first place and its last record.
                    if (!jobs.jobs.contains(job.id))
                        jobs.jobIds.append(job.id);
                    CheckPointJobData record = job.data;
                    if (record.status == CheckPointJobData::kPushWaiting) {
                        // Without a target there is nothing to send.
                        if (job.chosenConnectionIds.isEmpty())
                            record.status = 0;
                        else
                            jobs.pushes.append(job);
                    }
                    jobs.jobs.insert(job.id, record);
                }
                flow.checkPoints.append(jobs);
            }
            cached.flows.append(flow);
        }
        cached.progress = content.progress;
        return cached;
    }

    // The waiting pushes of another file (an earlier run's shared one) join
    // this one's, for the jobs that are listed here too, or else as listed
    // there.
    void takePushesOf(const CachedFlows &other)
    {
        for (const FlowJobs &otherFlow : other.flows) {
            FlowJobs *flow = nullptr;
            for (FlowJobs &mine : flows)
                flow = mine.id == otherFlow.id ? &mine : flow;
            for (const CheckPointJobs &otherCheckPoint : otherFlow.checkPoints) {
                if (otherCheckPoint.pushes.isEmpty())
                    continue;
                if (!flow) {
                    flows.append({ otherFlow.id, otherFlow.name, {}, {} });
                    flow = &flows.last();
                }
                CheckPointJobs *checkPoint = nullptr;
                for (CheckPointJobs &mine : flow->checkPoints)
                    checkPoint = mine.id == otherCheckPoint.id ? &mine : checkPoint;
                if (!checkPoint) {
                    flow->checkPoints.append({ otherCheckPoint.id, otherCheckPoint.name, {}, {}, {} });
                    checkPoint = &flow->checkPoints.last();
                }
                for (const ServerCache::Job &job : otherCheckPoint.pushes) {
                    bool known = false;
                    for (const ServerCache::Job &mine : std::as_const(checkPoint->pushes))
                        known = known || mine.id == job.id;
                    if (known)
                        continue;
                    if (!checkPoint->jobs.contains(job.id))
                        checkPoint->jobIds.append(job.id);
                    CheckPointJobData record = job.data;
                    record.status = CheckPointJobData::kPushWaiting;
                    checkPoint->jobs.insert(job.id, record);
                    checkPoint->pushes.append(job);
                }
            }
        }
    }

    // Shown, not sent: the pushes belong to another connection.
    void dropPushes()
    {
        for (FlowJobs &flow : flows) {
            for (CheckPointJobs &checkPoint : flow.checkPoints) {
                for (const ServerCache::Job &job : std::as_const(checkPoint.pushes))
                    checkPoint.jobs[job.id].status = 0;
                checkPoint.pushes.clear();
            }
        }
    }
};

namespace {

struct CachedFile
{
    QPointer<ServerConnection> connection;
    // The server the file was read for: taken in only while the connection
    // still points there.
    ServerConnection::ServerKey key;
    QString path;
    // The file an earlier run kept for every user of the server. Its pushes
    // go to the first connection to that server alone, so none is sent
    // twice or as a user who never made it; its data is shown to one that
    // has no file of its own, as long as nobody took it over.
    QString sharedPath;
    bool takeSharedPushes = false;
    // The own file of the connection that takes the shared one's pushes:
    // once it exists, the shared file is out of date for everyone.
    QString takerPath;
    bool readShared = false;
    bool sharedPushesTaken = false;
    ServerCache::ReadResult result = ServerCache::ReadResult::Missing;
    QString error;
};

PushJobInfo cachedPush(const ServerCache::Job &job)
{
    PushJobInfo info;
    info.requiredMetadata = job.data.requiredMetadata;
    info.connectionIds = job.chosenConnectionIds;
    info.jobName = job.data.name;
    info.push = true;
    return info;
}

} // namespace

void ServerProxy::loadCachedData()
{
    m_cacheFilesRead = true;
    QList<ServerConnection *> list;
    for (const ServerConnectionPtr &held : connections())
        list.append(held.get());
    readCacheFiles(list, true);
}

void ServerProxy::loadCachedData(ServerConnection *connection)
{
    if (connection)
        readCacheFiles({ connection }, false);
}

void ServerProxy::readCacheFiles(const QList<ServerConnection *> &connections, bool all)
{
    if (m_cacheReader) {
        m_cacheToReadAll = m_cacheToReadAll || all;
        for (ServerConnection *connection : connections)
            m_cacheToRead.append(connection);
        return;
    }
    std::vector<CachedFile> list;
    for (ServerConnection *connection : connections) {
        if (!connection || !pointerOf(connection) || connection->isOnline()
            || !connection->settings().enabled)
            continue;
        CachedFile file;
        file.connection = connection;
        file.key = connection->serverKey();
        file.path = cachePath(connection);
        file.sharedPath = sharedCachePath(file.key);
        file.takeSharedPushes = firstOfServer(connection) && !m_sharedCacheTaken.contains(connection);
        for (const ServerConnectionPtr &held : this->connections()) {
            if (firstOfServer(held.get()) && held->serverKey().host == file.key.host
                && held->serverKey().port == file.key.port)
                file.takerPath = cachePath(held.get());
        }
        list.push_back(file);
    }
    if (list.empty()) {
        if (all)
            QMetaObject::invokeMethod(this, &ServerProxy::cachedDataLoaded, Qt::QueuedConnection);
        return;
    }
    const auto files = std::make_shared<std::vector<CachedFile>>(std::move(list));
    const auto tables = std::make_shared<std::vector<CachedFlows>>(files->size());
    // Parsing a large file and building the tables takes a while: never in
    // the GUI thread, which only hands the tables over.
    m_cacheReader = QThread::create([files, tables] {
        for (size_t i = 0; i < files->size(); ++i) {
            CachedFile &file = (*files)[i];
            ServerCache::Content content;
            file.result = ServerCache::read(file.path, &content, &file.error);
            if (file.result == ServerCache::ReadResult::Missing && !file.sharedPath.isEmpty()
                && (file.takeSharedPushes || file.takerPath.isEmpty() || !QFile::exists(file.takerPath))) {
                file.result = ServerCache::read(file.sharedPath, &content, &file.error);
                file.readShared = file.result == ServerCache::ReadResult::Read;
                (*tables)[i] = CachedFlows::from(content);
                if (file.readShared && !file.takeSharedPushes)
                    (*tables)[i].dropPushes();
                file.sharedPushesTaken = file.readShared && file.takeSharedPushes;
                continue;
            }
            (*tables)[i] = CachedFlows::from(content);
            // Its own file and the earlier run's shared one: the pushes of
            // the shared one are taken once, by the first connection.
            if (file.takeSharedPushes && !file.sharedPath.isEmpty() && QFile::exists(file.sharedPath)) {
                ServerCache::Content shared;
                QString error;
                if (ServerCache::read(file.sharedPath, &shared, &error) == ServerCache::ReadResult::Read) {
                    (*tables)[i].takePushesOf(CachedFlows::from(shared));
                    file.sharedPushesTaken = true;
                }
            }
        }
    });
    connect(m_cacheReader, &QThread::finished, this, [this, files, tables, all] {
        m_cacheReader->deleteLater();
        m_cacheReader = nullptr;
        for (size_t i = 0; i < files->size(); ++i) {
            const CachedFile &file = (*files)[i];
            ServerConnection *connection = file.connection;
            // One pointed elsewhere meanwhile shows another server's data.
            if (!connection || !pointerOf(connection) || !connection->settings().enabled
                || connection->serverGeneration() != file.key.generation)
                continue;
            // A server that came up meanwhile shows its own data; the pushes
            // that wait for it go all the same.
            const bool online = connection->isOnline();
            if (online && file.result != ServerCache::ReadResult::Read)
                continue;
            switch (file.result) {
            case ServerCache::ReadResult::Read:
                takeCachedData(connection, (*tables)[i], online);
                if (online)
                    m_actions.performActions(connection);
                if (file.sharedPushesTaken)
                    m_sharedCacheTaken.insert(connection, file.sharedPath);
                break;
            case ServerCache::ReadResult::Malformed:
                // Skipped: the other servers' files are still read, and the
                // next save replaces this one.
                warnOnce(file.path, "unreadable, skipped:", file.error);
                break;
            case ServerCache::ReadResult::Missing:
                break;
            }
            emit updateSubmitPointsRequest();
            emit updateCheckPointsRequest();
            emit updateProgressRequest();
        }
        if (all)
            emit cachedDataLoaded();
        if (m_cacheToReadAll || !m_cacheToRead.isEmpty()) {
            QList<ServerConnection *> next;
            for (const QPointer<ServerConnection> &connection : std::as_const(m_cacheToRead)) {
                if (connection && !next.contains(connection.data()))
                    next.append(connection.data());
            }
            const bool nextAll = m_cacheToReadAll;
            m_cacheToRead.clear();
            m_cacheToReadAll = false;
            if (nextAll) {
                next.clear();
                for (const ServerConnectionPtr &held : this->connections())
                    next.append(held.get());
            }
            readCacheFiles(next, nextAll);
        }
    });
    m_cacheReader->start(QThread::LowPriority);
}

void ServerProxy::takeCachedData(ServerConnection *connection, const CachedFlows &cached, bool pushesOnly)
{
    if (pushesOnly) {
        for (const CachedFlows::FlowJobs &entry : cached.flows) {
            for (const CachedFlows::CheckPointJobs &jobs : entry.checkPoints) {
                for (const ServerCache::Job &job : jobs.pushes)
                    queuePushJob(connection, entry.id, jobs.id, job.id, cachedPush(job));
            }
        }
        return;
    }
    for (const CachedFlows::FlowJobs &entry : cached.flows) {
        connection->addFlow(entry.id, entry.name);
        FlowData *data = flowData(connection, entry.id);
        if (!data)
            continue;
        QVector<FlowPtr> &flows = m_flows[connection];
        if (!flows.contains(data->flow))
            flows.append(data->flow);

        data->submitPoints.clear();
        for (const ServerCache::Point &point : entry.points) {
            SubmitPointPtr &held = data->pointIndex[point.id];
            if (!held)
                held = SubmitPointPtr(new SubmitPoint(connection, point.id, entry.id, point.name));
            held->setName(point.name);
            held->setMetadata(point.metadata);
            data->submitPoints.append(held);
        }

        data->checkPoints.clear();
        for (const CachedFlows::CheckPointJobs &jobs : entry.checkPoints) {
            CheckPointPtr &checkPoint = data->checkPointIndex[jobs.id];
            if (!checkPoint)
                checkPoint = CheckPointPtr(new CheckPoint(connection, jobs.id, entry.id, jobs.name));
            checkPoint->setName(jobs.name);
            // Shared, not copied: the tables were built in the reading thread.
            checkPoint->setListedJobs(jobs.jobIds, jobs.jobs);
            data->checkPoints.append(checkPoint);

            // Queued only: they run when the server comes up.
            for (const ServerCache::Job &job : jobs.pushes) {
                queuePushJob(connection, entry.id, jobs.id, job.id, cachedPush(job));
                checkPoint->watchPush(job.id);
            }
        }
    }
    m_progress[connection] = cached.progress;
}

void ServerProxy::updateCachedJob(CheckPoint *checkPoint, const QString &jobId, const PushJobInfo &info)
{
    if (checkPoint)
        updateCachedJob(
            checkPoint->getConnection(), checkPoint->getFlowId(), checkPoint->getId(), jobId, info);
}

void ServerProxy::updateCachedJob(ServerConnection *connection, const QString &flowId,
    const QString &checkPointId, const QString &jobId, const PushJobInfo &info)
{
    // Also while the connection counts as online: a push that could not
    // start is lost at a crash unless the file has it.
    if (!connection || !connection->settings().enabled || !info.push)
        return;
    updateCachedJob(cachePath(connection), flowId, checkPointId, jobId, info);
}

void ServerProxy::updateCachedJob(const QString &path, const QString &flowId, const QString &checkPointId,
    const QString &jobId, const PushJobInfo &info)
{
    if (path.isEmpty())
        return;
    // After the saves asked for before it, never overwritten by one of them.
    m_cacheWriter->patch(path, [=] {
        ServerCache::patchWaitingPush(
            path, flowId, checkPointId, jobId, info.connectionIds, info.requiredMetadata);
    });
}

void ServerProxy::cachePushAnswered(const PushJobAction *action, bool accepted)
{
    ServerConnection *connection = action ? action->connection() : nullptr;
    if (!connection)
        return;
    // The file of the server and user the push was decided for.
    const QString path = cachePath(action->serverKey());
    if (path.isEmpty())
        return;
    m_cacheWriter->patch(path,
        [path, flowId = action->flowId(), checkPointId = action->checkPointId(), jobId = action->jobId(),
            accepted] { ServerCache::patchPushDone(path, flowId, checkPointId, jobId, accepted); });
}
