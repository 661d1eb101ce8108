/*
 * Checks how ServerProxy fills and keeps each connection's data, fetched from a local test server:
 * flows, submit points, checkpoints and their jobs, log batches and progress. Each test starts a
 * server and seeds it with flows built by the helpers below. It then adds a connection and runs
 * startUpdatingConData through update(), which returns once the connection has no update threads
 * left. Later steps change the seeded data or inject faults, then compare what the proxy returns:
 * whether objects are reused by id, the order of the proxy's signals, and what survives failed
 * fetches or the removal of a connection. The last tests cover the connection-list signals and the
 * default-connection probe.
 */
#include "CheckPoint.h"
#include "ServerConnection.h"
#include "ServerProxy.h"
#include "ServerTestSupport.h"
#include "TestEnv.h"
#include "WorkFlags.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace testserver;
using namespace ServerTest;

namespace {

// Every member is derived from the label, so a test can check the mapping from the label alone:
// label "Field 2" gives description "Field 2 please" and value "v-Field 2". A required field never
// remembers its last value and an optional one always does, so rememberLastValue also shows which
// flag the proxy carried over.
MetadataField field(const QString &label, const QString &type, bool required = false)
{
    MetadataField made;
    made.label = label;
    made.description = label + QStringLiteral(" please");
    made.dataType = type;
    made.dataFormat = QStringLiteral("^.*$");
    made.valueIsRequired = required;
    made.rememberLastValue = !required;
    made.value = QStringLiteral("v-") + label;
    return made;
}

testserver::SubmitPoint point(const QString &id, const QString &name, int fields)
{
    testserver::SubmitPoint made;
    made.id = id;
    made.name = name;
    for (int i = 0; i < fields; ++i)
        made.metadata.append(field(QStringLiteral("Field %1").arg(i), QStringLiteral("string"), i == 0));
    return made;
}

// J1 sets every member that the proxy maps into CheckPointJobData, so updateFillsEverything can
// check each one after a fetch.
Job reviewJob()
{
    Job job;
    job.id = QStringLiteral("J1");
    job.name = QStringLiteral("brochure.pdf");
    job.reportName = QStringLiteral("brochure-report.pdf");
    job.fullUserName = QStringLiteral("Ann Example");
    // This is above the signed 32-bit limit of 2147483647, so the size comes back unchanged only
    // if every step keeps it as a 64-bit value.
    job.size = 3000000000LL;
    job.submitTime = QStringLiteral("2024-05-01T10:00:00.000Z");
    job.waitingTime = QStringLiteral("00:12");
    job.allowMultipleOutputs = true;
    job.enableReportViewing = true;
    job.allowReplacing = true;
    job.connections = { { QStringLiteral("c1"), QStringLiteral("Approved") },
        { QStringLiteral("c2"), QStringLiteral("Rejected") } };
    job.metadata = { { QStringLiteral("Customer"), QStringLiteral("Who ordered"), QStringLiteral("string"),
        QStringLiteral("ACME") } };
    job.requiresMetadata = true;
    // Reason is required and Urgent is optional; the proxy keys these fields by their position, so
    // Urgent's key ends in ":1".
    job.requiredMetadata = { field(QStringLiteral("Reason"), QStringLiteral("string"), true),
        field(QStringLiteral("Urgent"), QStringLiteral("bool")) };
    return job;
}

// F1: two submit points and a checkpoint with two jobs; F2: a checkpoint
// only; F3: nothing at all.
QList<testserver::Flow> worldOne()
{
    testserver::Flow first;
    first.id = QStringLiteral("F1");
    first.name = QStringLiteral("Brochures");
    first.submitPoints = { point(QStringLiteral("P1"), QStringLiteral("Drop"), 1),
        point(QStringLiteral("P2"), QStringLiteral("Print"), 3) };
    testserver::CheckPoint review;
    review.id = QStringLiteral("C1");
    review.name = QStringLiteral("Review");
    // J2 has only an id and a name, and every other member keeps its default, so J2 never requires
    // metadata.
    Job plain;
    plain.id = QStringLiteral("J2");
    plain.name = QStringLiteral("flyer.pdf");
    // Sent out of id order: the client lists them by id.
    review.jobs = { plain, reviewJob() };
    // J1 sits second in the list, so jobs.removeLast() in later tests drops J1 and
    // jobs.removeFirst() drops J2.
    first.checkPoints = { review };

    testserver::Flow second;
    second.id = QStringLiteral("F2");
    second.name = QStringLiteral("Archive");
    testserver::CheckPoint hold;
    hold.id = QStringLiteral("C9");
    hold.name = QStringLiteral("Hold");
    second.checkPoints = { hold };

    // F3 has neither points nor checkpoints, and the tests expect the proxy to leave such a flow
    // out: only F1 and F2 are listed.
    testserver::Flow empty;
    empty.id = QStringLiteral("F3");
    empty.name = QStringLiteral("Idle");
    return { first, second, empty };
}

// The helpers treat a connection as done updating once the proxy reports no update threads for it.
bool idle(const ServerProxy &proxy, const ServerConnection *connection)
{
    return proxy.updateThreads(connection).isEmpty();
}

bool update(ServerProxy &proxy, ServerConnection *connection, int flags)
{
    proxy.startUpdatingConData(connection, flags);
    // qWaitFor runs the event loop, so queued signals from the update threads are delivered while
    // it waits. It returns false after 10 seconds, which callers turn into a failure through
    // QVERIFY.
    return QTest::qWaitFor([&] { return idle(proxy, connection); }, 10000);
}

// Keeps the proxy's order, so a comparison checks the order of the flows as well as which ones are
// present.
QStringList flowIds(const QVector<FlowPtr> &flows)
{
    QStringList ids;
    for (const FlowPtr &flow : flows)
        ids.append(flow->id());
    return ids;
}

} // namespace

// QtTest runs each private slot as a test, calls initTestCase once before the first, and takes the
// rows of each "_data" slot as inputs for the test of the same name.
class TestProxyData : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void updateFillsEverything();
    void secondUpdateReusesObjectsById();
    void refreshOfOneKindRebuildsTheFlowList();
    void failedFetchAfterFailedFlowListKeepsWhatWasShown_data();
    void failedFetchAfterFailedFlowListKeepsWhatWasShown();
    void checkPointSignalsComeInOrder();
    void logBatchesAreBounded();
    void removingConnectionClearsItsData();
    void connectionListChangesAreAnnounced();
    void probeIsKeptWhenItConnects_data();
    void probeIsKeptWhenItConnects();
};

void TestProxyData::initTestCase()
{
    useShortTimeouts();
}

void TestProxyData::updateFillsEverything()
{
    auto server = startServer();
    QVERIFY(server);
    server->setFlows(worldOne());
    LogEntry log;
    log.timeStamp = QStringLiteral("2024-05-01T10:00:00.000Z");
    log.message = QStringLiteral("<LogRecord>Started</LogRecord>");
    server->setLogs({ log, log });
    ProgressEntry progress;
    progress.jobName = QStringLiteral("a.pdf");
    progress.checkpoint = QStringLiteral("Review");
    server->setProgress({ progress });
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    // The spy is attached before the update, so the log signal emitted during the update is
    // counted.
    QSignalSpy logs(&proxy, &ServerProxy::updateLogRequest);

    // The checks below read flows, points, checkpoints, logs and progress, all filled by this
    // single update with every flag set.
    QVERIFY(update(proxy, connection, UpdateFlags::All));

    const QVector<FlowPtr> flows = proxy.getFlows(connection);
    QCOMPARE(flowIds(flows), (QStringList { QStringLiteral("F1"), QStringLiteral("F2") }));
    QCOMPARE(flows.first()->name(), QStringLiteral("Brochures"));
    // The same objects as the connection's flow table holds.
    QCOMPARE(flows.first().get(), connection->getFlow(QStringLiteral("F1")).get());

    const QVector<SubmitPointPtr> points = proxy.getSubmitPoints(flows.first());
    QCOMPARE(points.size(), 2);
    QCOMPARE(points.at(1)->getId(), QStringLiteral("P2"));
    QCOMPARE(points.at(1)->getName(), QStringLiteral("Print"));
    QCOMPARE(points.at(1)->getFlowId(), QStringLiteral("F1"));
    QCOMPARE(points.at(1)->getConnection(), connection);
    const QList<MetadataToFill> metadata = points.at(1)->getMetadata();
    QCOMPARE(metadata.size(), 3);
    const QString prefix = QStringLiteral("127.0.0.1:%1:F1:P2:").arg(server->port());
    QCOMPARE(metadata.at(0).key, prefix + QLatin1Char('0'));
    QCOMPARE(metadata.at(2).key, prefix + QLatin1Char('2'));
    QCOMPARE(metadata.at(2).label, QStringLiteral("Field 2"));
    QCOMPARE(metadata.at(2).description, QStringLiteral("Field 2 please"));
    QCOMPARE(metadata.at(2).dataFormat, QStringLiteral("^.*$"));
    QCOMPARE(metadata.at(2).value, QStringLiteral("v-Field 2"));
    QVERIFY(metadata.at(0).valueIsRequired);
    // Index 0 was made required, so it does not remember its value; index 2 is optional, so it
    // does.
    QVERIFY(!metadata.at(0).rememberLastValue);
    QVERIFY(metadata.at(2).rememberLastValue);
    QVERIFY(proxy.getCheckPoints(flows.first()).size() == 1);
    // Checkpoints only: listed, without points.
    QVERIFY(proxy.getSubmitPoints(flows.at(1)).isEmpty());
    QCOMPARE(proxy.getCheckPoints(flows.at(1)).first()->getName(), QStringLiteral("Hold"));
    QCOMPARE(proxy.getCheckPoints(flows.at(1)).first()->getJobCount(), 0);

    const CheckPointPtr review = proxy.getCheckPoints(flows.first()).first();
    QCOMPARE(review->getId(), QStringLiteral("C1"));
    QCOMPARE(review->getFlowId(), QStringLiteral("F1"));
    QCOMPARE(review->getFlowName(), QStringLiteral("Brochures"));
    QCOMPARE(review->getServerName(), QStringLiteral("Test Server"));
    QCOMPARE(review->getJobIds(), (QList<QString> { QStringLiteral("J1"), QStringLiteral("J2") }));
    // getJob looks a job up by id; J1 carries every member that reviewJob set.
    const CheckPointJobData job = review->getJob(QStringLiteral("J1"));
    QCOMPARE(job.name, QStringLiteral("brochure.pdf"));
    QCOMPARE(job.fullUserName, QStringLiteral("Ann Example"));
    QCOMPARE(job.size, 3000000000LL);
    QCOMPARE(job.submitTime, QStringLiteral("2024-05-01T10:00:00.000Z"));
    QCOMPARE(job.waitingTime, QStringLiteral("00:12"));
    // reviewJob sets neither a status nor a file name, so these are the values a fetched job
    // carries without them.
    QCOMPARE(job.status, 0);
    QVERIFY(job.allowMultipleOutputs);
    QVERIFY(job.enableReportViewing);
    QVERIFY(job.allowReplacing);
    // The server's reportName arrives as reportFileName.
    QCOMPARE(job.reportFileName, QStringLiteral("brochure-report.pdf"));
    QVERIFY(job.fileName.isEmpty());
    QCOMPARE(job.connections.size(), 2);
    QCOMPARE(job.connections.at(1).id, QStringLiteral("c2"));
    QCOMPARE(job.connections.at(1).name, QStringLiteral("Rejected"));
    QCOMPARE(job.metadata.size(), 1);
    QCOMPARE(job.metadata.first().value, QStringLiteral("ACME"));
    QCOMPARE(job.metadata.first().description, QStringLiteral("Who ordered"));
    QVERIFY(job.requiresMetadata);
    QCOMPARE(job.requiredMetadata.size(), 2);
    QCOMPARE(job.requiredMetadata.at(1).label, QStringLiteral("Urgent"));
    // Checkpoint metadata keys follow the same pattern, with the checkpoint id where the point id
    // would be; Urgent is index 1.
    QCOMPARE(job.requiredMetadata.at(1).key, QStringLiteral("127.0.0.1:%1:F1:C1:1").arg(server->port()));
    QVERIFY(!review->getJob(QStringLiteral("J2")).requiresMetadata);

    // Both seeded entries arrive in one batch, so the signal fires once. Its argument is the batch
    // key, which ends with the connection id and is used to read the batch back.
    QCOMPARE(logs.count(), 1);
    const QString key = logs.first().first().toString();
    QVERIFY(key.endsWith(QString::number(connection->connectionId())));
    QList<LogMessage> messages;
    proxy.getLogData(key, messages);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.first().connectionId, connection->connectionId());
    QList<ProgressData> records;
    // getProgressData fills the caller's list instead of returning a new one.
    proxy.getProgressData(records);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().checkpoint, QStringLiteral("Review"));
}

void TestProxyData::secondUpdateReusesObjectsById()
{
    auto server = startServer();
    QVERIFY(server);
    QList<testserver::Flow> world = worldOne();
    server->setFlows(world);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QVERIFY(update(proxy, connection, UpdateFlags::All));
    // These pointers are held across the later updates; comparing get() shows whether the proxy
    // kept the same objects or built new ones.
    const FlowPtr flow = proxy.getFlows(connection).first();
    const SubmitPointPtr drop = proxy.getSubmitPoints(flow).at(0);
    const SubmitPointPtr print = proxy.getSubmitPoints(flow).at(1);
    const CheckPointPtr review = proxy.getCheckPoints(flow).first();

    // Renamed, one field fewer, the other point gone, a job gone.
    world[0].submitPoints = { point(QStringLiteral("P2"), QStringLiteral("Print now"), 2) };
    world[0].checkPoints[0].name = QStringLiteral("Final review");
    // J1 was placed last in worldOne, so only J2 is left in C1.
    world[0].checkPoints[0].jobs.removeLast();
    server->setFlows(world);
    QVERIFY(update(proxy, connection, UpdateFlags::All));
    // The flow, P2 and C1 keep their identity, while their names, metadata and job lists are
    // updated in place.
    QCOMPARE(proxy.getFlows(connection).first().get(), flow.get());
    QCOMPARE(proxy.getSubmitPoints(flow).size(), 1);
    QCOMPARE(proxy.getSubmitPoints(flow).first().get(), print.get());
    QCOMPARE(print->getName(), QStringLiteral("Print now"));
    QCOMPARE(print->getMetadata().size(), 2);
    QCOMPARE(proxy.getCheckPoints(flow).first().get(), review.get());
    QCOMPARE(review->getName(), QStringLiteral("Final review"));
    QCOMPARE(review->getJobIds(), (QList<QString> { QStringLiteral("J2") }));
    QVERIFY(!review->hasJob(QStringLiteral("J1")));

    // The point that went comes back as the same object.
    world[0].submitPoints.prepend(point(QStringLiteral("P1"), QStringLiteral("Drop again"), 0));
    server->setFlows(world);
    // Only submit points are refreshed here. P1 comes back as the very object held in drop, with
    // the new name and zero fields replacing its old ones.
    QVERIFY(update(proxy, connection, UpdateFlags::SubmitPoints));
    QCOMPARE(proxy.getSubmitPoints(flow).size(), 2);
    QCOMPARE(proxy.getSubmitPoints(flow).first().get(), drop.get());
    QCOMPARE(drop->getName(), QStringLiteral("Drop again"));
    QVERIFY(drop->getMetadata().isEmpty());
}

void TestProxyData::refreshOfOneKindRebuildsTheFlowList()
{
    auto server = startServer();
    QVERIFY(server);
    server->setFlows(worldOne());
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    // Only checkpoints are fetched, yet F1 and F2 are both listed because each has a checkpoint.
    // F1's points have not been fetched yet, so its point list is empty.
    QVERIFY(update(proxy, connection, UpdateFlags::CheckPoints));
    QCOMPARE(
        flowIds(proxy.getFlows(connection)), (QStringList { QStringLiteral("F1"), QStringLiteral("F2") }));
    QVERIFY(proxy.getSubmitPoints(proxy.getFlows(connection).first()).isEmpty());

    // Points alone: the flow with checkpoints only keeps them, listed.
    QVERIFY(update(proxy, connection, UpdateFlags::SubmitPoints));
    // F2 has no points but stays listed from the earlier checkpoint fetch, so a refresh of points
    // alone does not drop flows known from checkpoints.
    QCOMPARE(
        flowIds(proxy.getFlows(connection)), (QStringList { QStringLiteral("F1"), QStringLiteral("F2") }));

    // A flow whose points all went lists none; its checkpoint keeps it listed.
    QList<testserver::Flow> world = worldOne();
    // The flow object is taken before the change, so the check after the update reads that same
    // object's points.
    const FlowPtr first = proxy.getFlows(connection).first();
    world[0].submitPoints.clear();
    server->setFlows(world);
    QVERIFY(update(proxy, connection, UpdateFlags::SubmitPoints));
    // F1 keeps its place in the list because C1 is still known for it.
    QCOMPARE(proxy.getFlows(connection).size(), 2);
    QVERIFY(proxy.getSubmitPoints(first).isEmpty());

    // Log and progress refreshes leave the flows alone.
    QVERIFY(update(proxy, connection, UpdateFlags::All));
    QCOMPARE(proxy.getFlows(connection).size(), 2);
    QVERIFY(update(proxy, connection, UpdateFlags::Messages | UpdateFlags::Progress));
    QCOMPARE(proxy.getFlows(connection).size(), 2);
}

void TestProxyData::failedFetchAfterFailedFlowListKeepsWhatWasShown_data()
{
    // The operation is stored as an int in the row and turned back into a value with
    // Operation(failing).
    QTest::addColumn<int>("failing");
    QTest::newRow("checkpoints") << int(Operation::GetCheckPoints07);
    QTest::newRow("submit points") << int(Operation::GetSubmitPoints07);
}

void TestProxyData::failedFetchAfterFailedFlowListKeepsWhatWasShown()
{
    QFETCH(int, failing);
    auto server = startServer();
    QVERIFY(server);
    server->setFlows(worldOne());
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    // Flattens everything shown into one list in proxy order: C1 with jobs J1 and J2 becomes
    // "C1/J1,J2", and C9 with no jobs becomes "C9/".
    const auto shown = [&] {
        QStringList seen;
        for (const FlowPtr &flow : proxy.getFlows(connection)) {
            seen.append(flow->id());
            for (const SubmitPointPtr &point : proxy.getSubmitPoints(flow))
                seen.append(point->getId());
            for (const CheckPointPtr &checkPoint : proxy.getCheckPoints(flow))
                seen.append(checkPoint->getId() + QLatin1Char('/') + checkPoint->getJobIds().join(u','));
        }
        return seen;
    };
    QVERIFY(update(proxy, connection, UpdateFlags::All));
    const QStringList before = shown();
    QCOMPARE(before,
        (QStringList { QStringLiteral("F1"), QStringLiteral("P1"), QStringLiteral("P2"),
            QStringLiteral("C1/J1,J2"), QStringLiteral("F2"), QStringLiteral("C9/") }));

    // The flow list fails, then one kind of fetch: what was shown stays.
    server->setFault(Operation::GetFlowList07, Fault::receiverFault().times(1));
    QVERIFY(update(proxy, connection, UpdateFlags::All));
    QVERIFY(!connection->isOnline());
    QCOMPARE(shown(), before);
    // Now only the row's operation fails, once. The connection stays offline, and that kind keeps
    // what was shown instead of being emptied.
    server->setFault(Operation(failing), Fault::receiverFault().times(1));
    QVERIFY(update(proxy, connection, UpdateFlags::All));
    QVERIFY(!connection->isOnline());
    QCOMPARE(shown(), before);

    // A fetch of that kind that succeeds replaces it.
    QList<testserver::Flow> world = worldOne();
    // Dropping P2 and J2 means the next successful update must show only P1 and C1/J1, which
    // proves the kind that failed earlier was replaced.
    world[0].submitPoints.removeLast();
    world[0].checkPoints[0].jobs.removeFirst();
    server->setFlows(world);
    QVERIFY(update(proxy, connection, UpdateFlags::All));
    QVERIFY(connection->isOnline());
    QCOMPARE(shown(),
        (QStringList { QStringLiteral("F1"), QStringLiteral("P1"), QStringLiteral("C1/J1"),
            QStringLiteral("F2"), QStringLiteral("C9/") }));
    // A flow the server no longer lists keeps nothing of a kind refreshed.
    server->setFlows(world.mid(1));
    QVERIFY(update(proxy, connection, UpdateFlags::CheckPoints));
    QVERIFY(!shown().contains(QStringLiteral("C1/J1")));
}

void TestProxyData::checkPointSignalsComeInOrder()
{
    auto server = startServer();
    QVERIFY(server);
    server->setFlows(worldOne());
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QVERIFY(update(proxy, connection, UpdateFlags::CheckPoints));
    const CheckPointPtr review = proxy.getCheckPoints(proxy.getFlows(connection).first()).first();

    QList<testserver::Flow> world = worldOne();
    world[0].checkPoints[0].jobs.clear();
    server->setFlows(world);
    int jobsWhenAbout = -1;
    int jobsWhenUpdated = -1;
    // Each handler reads the job count when its signal fires. aboutUpdateCheckPoints fires before
    // the job list is replaced, while C1 still has 2 jobs; updateCheckPointsRequest fires after,
    // when it has 0.
    connect(
        &proxy, &ServerProxy::aboutUpdateCheckPoints, this, [&] { jobsWhenAbout = review->getJobCount(); });
    connect(&proxy, &ServerProxy::updateCheckPointsRequest, this,
        [&] { jobsWhenUpdated = review->getJobCount(); });
    // An update of checkpoints alone must not announce a submit-point change, so this spy should
    // stay at zero.
    QSignalSpy points(&proxy, &ServerProxy::updateSubmitPointsRequest);
    QVERIFY(update(proxy, connection, UpdateFlags::CheckPoints));
    QCOMPARE(jobsWhenAbout, 2);
    QCOMPARE(jobsWhenUpdated, 0);
    QCOMPARE(points.count(), 0);
}

void TestProxyData::logBatchesAreBounded()
{
    auto server = startServer();
    QVERIFY(server);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QStringList keys;
    connect(&proxy, &ServerProxy::updateLogRequest, this, [&](const QString &key) { keys.append(key); });
    // Each pass adds one entry and runs an update of messages alone, so each update yields a new
    // batch holding one record. arg(i + 10) keeps the seconds two digits long and rising from 10
    // to 49.
    for (int i = 0; i < 40; ++i) {
        LogEntry log;
        log.timeStamp = QStringLiteral("2024-05-01T10:00:%1.000Z").arg(i + 10);
        log.message = QStringLiteral("<LogRecord>Step %1</LogRecord>").arg(i);
        server->addLog(log);
        QVERIFY(update(proxy, connection, UpdateFlags::Messages));
    }
    QCOMPARE(keys.size(), 40);
    QCOMPARE(keys.removeDuplicates(), 0);
    // 40 batches were announced but only 32 remain, so the 8 oldest were dropped.
    QCOMPARE(proxy.logBatchCount(), 32);
    // The newest are kept, the oldest went.
    QList<LogMessage> messages;
    proxy.getLogData(keys.last(), messages);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().message, QStringLiteral("Step 39"));
    messages.clear();
    proxy.getLogData(keys.first(), messages);
    QVERIFY(messages.isEmpty());

    // After clearLogBatches, no key returns messages, not even the newest one.
    proxy.clearLogBatches();
    QCOMPARE(proxy.logBatchCount(), 0);
    proxy.getLogData(keys.last(), messages);
    QVERIFY(messages.isEmpty());
}

void TestProxyData::removingConnectionClearsItsData()
{
    auto server = startServer();
    QVERIFY(server);
    server->setFlows(worldOne());
    LogEntry log;
    log.timeStamp = QStringLiteral("2024-05-01T10:00:00.000Z");
    log.message = QStringLiteral("<LogRecord>Started</LogRecord>");
    server->setLogs({ log, log });
    ProgressEntry progress;
    progress.jobName = QStringLiteral("a.pdf");
    server->setProgress({ progress });
    ServerProxy proxy;
    // Both connections use the same server, so each holds its own flows, one log batch and its own
    // progress.
    ServerConnection *other = addConnection(proxy, server->port());
    ServerConnection *connection = addConnection(proxy, server->port());
    QVERIFY(update(proxy, other, UpdateFlags::All));
    QVERIFY(update(proxy, connection, UpdateFlags::All));
    QCOMPARE(proxy.logBatchCount(), 2);
    // A QPointer turns null when the QObject it watches is deleted, so these show whether removing
    // the connection destroyed the point and the checkpoint.
    QPointer<::SubmitPoint> point = proxy.getSubmitPoints(proxy.getFlows(connection).first()).first().get();
    QPointer<::CheckPoint> review = proxy.getCheckPoints(proxy.getFlows(connection).first()).first().get();
    QVERIFY(point && review);
    const int id = connection->connectionId();

    QStringList order;
    connect(&proxy, &ServerProxy::resetPages, this, [&] { order << QStringLiteral("reset"); });
    connect(&proxy, &ServerProxy::clearLogRequest, this,
        [&](int cleared) { order << QStringLiteral("log %1").arg(cleared); });
    connect(
        &proxy, &ServerProxy::updateSubmitPointsRequest, this, [&] { order << QStringLiteral("points"); });
    connect(&proxy, &ServerProxy::updateCheckPointsRequest, this, [&] { order << QStringLiteral("checks"); });
    connect(&proxy, &ServerProxy::updateProgressRequest, this, [&] { order << QStringLiteral("progress"); });
    // Index 1 is the connection added second. The expected order is: pages reset, then that
    // connection's log cleared (the argument is its connection id), then the points, checkpoint
    // and progress updates.
    QVERIFY(proxy.removeConnection(1));
    QCOMPARE(order,
        (QStringList { QStringLiteral("reset"), QStringLiteral("log %1").arg(id), QStringLiteral("points"),
            QStringLiteral("checks"), QStringLiteral("progress") }));
    // Nobody else held them.
    QVERIFY(!point);
    // Only the other connection's log batch and progress record remain.
    QVERIFY(!review);
    QCOMPARE(proxy.logBatchCount(), 1);
    QList<ProgressData> records;
    proxy.getProgressData(records);
    QCOMPARE(records.size(), 1);
    // The other connection keeps its data.
    QCOMPARE(proxy.getFlows(other).size(), 2);
}

void TestProxyData::connectionListChangesAreAnnounced()
{
    ServerProxy proxy;
    QStringList events;
    // Each handler records the index and the current connection count: the about-to signals see
    // the old count, and the done signals see the new one.
    connect(&proxy, &ServerProxy::connectionAboutToBeAdded, this, [&](int index) {
        events << QStringLiteral("adding %1 at %2").arg(index).arg(proxy.getConnectionCount());
    });
    connect(&proxy, &ServerProxy::connectionAdded, this, [&](int index) {
        events << QStringLiteral("added %1 at %2").arg(index).arg(proxy.getConnectionCount());
    });
    connect(&proxy, &ServerProxy::connectionAboutToBeRemoved, this, [&](int index) {
        events << QStringLiteral("removing %1 at %2").arg(index).arg(proxy.getConnectionCount());
    });
    connect(&proxy, &ServerProxy::connectionRemoved, this, [&](int index) {
        events << QStringLiteral("removed %1 at %2").arg(index).arg(proxy.getConnectionCount());
    });
    // addConnection returns the new row index. No server is started here, so only the list
    // bookkeeping is checked.
    QCOMPARE(proxy.addConnection(QString(), QString(), QString(), 51008), 0);
    QCOMPARE(proxy.addConnection(QString(), QString(), QString(), 51008), 1);
    // Index 2 is past the two rows: the call returns false and emits nothing, as the event list
    // shows.
    QVERIFY(!proxy.removeConnection(2));
    QVERIFY(proxy.removeConnection(0));
    QCOMPARE(events,
        (QStringList { QStringLiteral("adding 0 at 0"), QStringLiteral("added 0 at 1"),
            QStringLiteral("adding 1 at 1"), QStringLiteral("added 1 at 2"),
            QStringLiteral("removing 0 at 2"), QStringLiteral("removed 0 at 1") }));
}

void TestProxyData::probeIsKeptWhenItConnects_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("loggedIn");
    // The server's password is "secret": the row that sends it expects the probe to log in, and
    // the row with an empty password expects a refusal.
    QTest::newRow("default user accepted") << QStringLiteral("secret") << true;
    QTest::newRow("default user refused") << QString() << false;
}

void TestProxyData::probeIsKeptWhenItConnects()
{
    QFETCH(QString, password);
    QFETCH(bool, loggedIn);
    auto server = startServer(false, QStringLiteral("secret"));
    QVERIFY(server);
    ServerProxy proxy;
    QSignalSpy refresh(&proxy, &ServerProxy::refreshConnectionModelRequest);
    proxy.tryDefaultConnection(QStringLiteral("user"), password, QStringLiteral("127.0.0.1"), server->port());
    // Probe ended, probe listed, its log-in ended.
    QTRY_COMPARE_WITH_TIMEOUT(refresh.count(), 3, 10000);
    // The second refresh, the one that lists the probe, carries true as its first argument.
    QCOMPARE(refresh.at(1).first().toBool(), true);
    // The probe stays as the single connection whether or not its log-in succeeded; only its
    // online state and status text differ.
    QCOMPARE(proxy.getConnectionCount(), 1);
    ServerConnection *probe = proxy.getConnection(0);
    QCOMPARE(probe->isOnline(), loggedIn);
    if (!loggedIn)
        QCOMPARE(probe->statusText(), ServerConnection::loginFailedText());
    // Probed with the connect call alone, then logged in once.
    const QStringList calls = operations(*server);
    // The server's journal must show CheckConnect first and only once, one GetStatus, and at most
    // one credential check, so the kept probe is not probed again.
    QCOMPARE(calls.first(), QStringLiteral("CheckConnect"));
    QCOMPARE(calls.count(QStringLiteral("CheckConnect")), 1);
    QCOMPARE(calls.count(QStringLiteral("GetStatus")), 1);
    QVERIFY(calls.count(QStringLiteral("CheckUserNameAndPass")) <= 1);
}

// The moc include that follows is needed because this .cpp file declares a Q_OBJECT class.
VORNEX_TEST_GUILESS_MAIN(TestProxyData)
#include "tst_proxydata.moc"
