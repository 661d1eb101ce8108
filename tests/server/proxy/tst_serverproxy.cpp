/*
 * Tests ServerProxy against local test servers from startServer, each able to delay, hang, refuse
 * or fault a chosen operation. Each slot builds a proxy, adds connections with addConnection,
 * starts updates or activities, and waits with QTRY macros until the proxy lists no update threads
 * for the connection. It then checks the proxy's signals through QSignalSpy, its status text and
 * cached data, and the operations each server recorded. Process-wide settings changed by a test
 * (record budget, call timeouts, the application path key) are put back by scope guards, so a
 * failing check cannot leak them into later slots.
 */
#include "CallBounds.h"
#include "ConnectionThread.h"
#include "ServerConnection.h"
#include "ServerProxy.h"
#include "ServerTestSupport.h"
#include "TestEnv.h"
#include "WorkFlags.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using namespace testserver;
using namespace ServerTest;

namespace {

// Text the status line appends for each connection whose update has ended; counting it shows
// whether one connection's ending is reported once or more.
const QString completed = QStringLiteral("has completed");

// Gives a server exactly one item of each kind: one flow with one submit point and one checkpoint,
// one log entry and one progress record. Tests can then expect a count of one wherever a fetch
// succeeded and zero where it failed. The log message is wrapped in a LogRecord element, and
// resultsAreTakenIn expects the proxy to hand back only the inner text.
void setData(Server &server)
{
    testserver::Flow flow;
    flow.id = QStringLiteral("F1");
    flow.name = QStringLiteral("Flow one");
    testserver::SubmitPoint point;
    point.id = QStringLiteral("S1");
    point.name = QStringLiteral("In");
    flow.submitPoints.append(point);
    testserver::CheckPoint checkPoint;
    checkPoint.id = QStringLiteral("C1");
    checkPoint.name = QStringLiteral("Review");
    flow.checkPoints.append(checkPoint);
    server.setFlows({ flow });
    LogEntry log;
    log.timeStamp = QStringLiteral("2024-05-01T10:00:00.000Z");
    log.message = QStringLiteral("<LogRecord>Started</LogRecord>");
    server.setLogs({ log });
    ProgressEntry progress;
    progress.jobName = QStringLiteral("a.pdf");
    progress.state = QStringLiteral("Waiting");
    server.setProgress({ progress });
}

// A connection counts as finished once the proxy lists no update threads for it. Tests poll this
// instead of thread signals, so a running thread and a waiting thread both count as busy.
bool idle(const ServerProxy &proxy, const ServerConnection *connection)
{
    return proxy.updateThreads(connection).isEmpty();
}

} // namespace

// Registers Fault with the meta-type system so it can be a QTest::addColumn type and be read back
// with QFETCH in failedFetchKeepsTheOthers.
Q_DECLARE_METATYPE(testserver::Fault)

class TestServerProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestsWhileOneRunsAreMerged();
    void statusTextOfTwoConnections();
    void unusableSettingsStartNothing_data();
    void unusableSettingsStartNothing();
    void ownUpdateRequestIsIgnoredWhileRefreshing();
    void resultsAreTakenIn();
    void offlineResultsAreDropped();
    void failedFetchKeepsTheOthers_data();
    void failedFetchKeepsTheOthers();
    void partlyFailedUpdateIsCached_data();
    void partlyFailedUpdateIsCached();
    void replyOverItsLimitKeepsTheConnection();
    void removingDuringHangingUpdateIsBounded();
    void removingOfflineConnectionClearsItsData();
    void activitiesOnePerConnection();
    void localServerProbe();
    void disabledConnectionClearsInGuiThread();
    void closeAllConnectionsIsBounded_data();
    void closeAllConnectionsIsBounded();
    void destroyingProxyWithHangingThreads();
};

// Qt Test runs initTestCase once before any other slot, so the short timeouts hold for the whole
// suite. Each slot ending in _data supplies rows to the slot of the same name.
void TestServerProxy::initTestCase()
{
    useShortTimeouts();
}

// GetStatus is delayed once by 600 ms, so the first update thread is still logging in when the
// next two requests arrive. The test expects one running thread carrying only SubmitPoints, plus
// one waiting thread in which CheckPoints and Messages are merged. isUpdating takes a connection
// index: true for 0, false for the out-of-range 1 and -1.
void TestServerProxy::requestsWhileOneRunsAreMerged()
{
    auto server = startServer();
    QVERIFY(server);
    server->setFault(Operation::GetStatus, Fault::delay(600).times(1));
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QSignalSpy views(&proxy, &ServerProxy::updateConnectionViewRequest);

    // Nothing runs yet, so this request starts a thread at once.
    proxy.startUpdatingData(UpdateFlags::SubmitPoints);
    // These two arrive while the first thread runs, so they fold into one waiting thread instead
    // of one thread each.
    proxy.startUpdatingData(UpdateFlags::CheckPoints);
    proxy.startUpdatingData(UpdateFlags::Messages);
    const QList<ConnectionThread *> threads = proxy.updateThreads(connection);
    QCOMPARE(threads.size(), 2);
    QVERIFY(threads.at(0)->isRunning());
    QCOMPARE(threads.at(0)->updateFlags(), int(UpdateFlags::SubmitPoints));
    QVERIFY(!threads.at(1)->isRunning());
    QCOMPARE(threads.at(1)->updateFlags(), UpdateFlags::CheckPoints | UpdateFlags::Messages);
    QVERIFY(proxy.isUpdating(0));
    QVERIFY(!proxy.isUpdating(1));
    QVERIFY(!proxy.isUpdating(-1));

    // What the status line shows, polled as it polls, until a while after
    // the last update ended.
    QStringList whileRunning;
    // Polls every 20 ms, as the status line is polled. Strings go into whileRunning until the
    // connection is idle, then ten more go into afterwards; the loop gives up after 10 s.
    QStringList afterwards;
    QElapsedTimer clock;
    clock.start();
    while (afterwards.size() < 10 && clock.elapsed() < 10000) {
        QTest::qWait(20);
        const bool ended = idle(proxy, connection);
        (ended ? afterwards : whileRunning).append(proxy.getUpdateStatusStr());
    }
    // One view request per thread: the running one and the merged one.
    QCOMPARE(views.count(), 2);
    QVERIFY(!proxy.isUpdating(0));
    QVERIFY(whileRunning.contains(QStringLiteral("Updating connection 127.0.0.1 (Logging in)")));
    // Only the first poll after the end shows the completed text. The other nine must be empty, so
    // reading the completed text clears it.
    QCOMPARE(afterwards.first(), QStringLiteral("Updating connection Test Server has completed"));
    QCOMPARE(afterwards.first().count(completed), 1);
    QCOMPARE(afterwards.count(QString()), afterwards.size() - 1);
    // The first thread's data flags and the merged ones each went out once.
    const QStringList sent = operations(*server);
    // Each request went to the server once. Messages maps to the log call, and Progress was never
    // asked for, so no progress call was made.
    QCOMPARE(sent.count(QStringLiteral("GetSubmitPoints07")), 1);
    QCOMPARE(sent.count(QStringLiteral("GetCheckPoints07")), 1);
    QCOMPARE(sent.count(QStringLiteral("GetLogData07")), 1);
    QCOMPARE(sent.count(QStringLiteral("GetProgressData")), 0);
}

// Both servers delay their first GetStatus by 500 ms, so both connections are logging in at the
// same time and the status line joins them with a comma. The second server is named Other through
// setStatus, and that name shows in its completed part.
void TestServerProxy::statusTextOfTwoConnections()
{
    auto first = startServer();
    auto second = startServer();
    QVERIFY(first && second);
    second->setStatus(QStringLiteral("Other"), QStringLiteral("Running"));
    first->setFault(Operation::GetStatus, Fault::delay(500).times(1));
    second->setFault(Operation::GetStatus, Fault::delay(500).times(1));
    ServerProxy proxy;
    ServerConnection *a = addConnection(proxy, first->port());
    ServerConnection *b = addConnection(proxy, second->port());

    proxy.startUpdatingData(UpdateFlags::Progress);
    QTRY_COMPARE_WITH_TIMEOUT(proxy.getUpdateStatusStr(),
        QStringLiteral("Updating connection 127.0.0.1 (Logging in), 127.0.0.1 (Logging in)"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(proxy, a) && idle(proxy, b), 10000);
    // The first read after both updates end lists both completions. The next read returns an empty
    // string, so the completed text is consumed by reading it.
    QCOMPARE(proxy.getUpdateStatusStr(),
        QStringLiteral("Updating connection Test Server has completed, Other has completed"));
    QCOMPARE(proxy.getUpdateStatusStr(), QString());
}

// Each row spoils one thing an update needs: a zero port, an empty host, an empty user, or a
// disabled connection.
void TestServerProxy::unusableSettingsStartNothing_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("port 0") << QStringLiteral("127.0.0.1") << 0 << QStringLiteral("user") << true;
    QTest::newRow("no host") << QString() << 51008 << QStringLiteral("user") << true;
    QTest::newRow("no user") << QStringLiteral("127.0.0.1") << 51008 << QString() << true;
    QTest::newRow("disabled") << QStringLiteral("127.0.0.1") << 51008 << QStringLiteral("user") << false;
}

// Neither the all-connection request nor the per-connection request with every flag may create a
// thread for such a connection, and the status line stays empty.
void TestServerProxy::unusableSettingsStartNothing()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(bool, enabled);
    ServerProxy proxy;
    // The password is left empty in every row.
    ServerConnection *connection = proxy.getConnection(proxy.addConnection(user, QString(), host, port));
    connection->setEnabled(enabled);
    proxy.startUpdatingData();
    proxy.startUpdatingConData(connection, UpdateFlags::All);
    QVERIFY(idle(proxy, connection));
    QVERIFY(connection->threads().isEmpty());
    QCOMPARE(proxy.getUpdateStatusStr(), QString());
}

// GetStatus is delayed once by 400 ms, so the connection's own timer fires while an explicit
// Progress update is still running.
void TestServerProxy::ownUpdateRequestIsIgnoredWhileRefreshing()
{
    auto server = startServer();
    QVERIFY(server);
    server->setFault(Operation::GetStatus, Fault::delay(400).times(1));
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QSignalSpy views(&proxy, &ServerProxy::updateConnectionViewRequest);

    proxy.startUpdatingConData(connection, UpdateFlags::Progress);
    // The timer's update while another one runs is dropped: the thread count stays at one and no
    // view request is emitted.
    connection->timerUpdate();
    QCOMPARE(proxy.updateThreads(connection).size(), 1);
    QCOMPARE(views.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(idle(proxy, connection), 10000);

    // Once idle, the timer update is not dropped. Two view requests are expected by the time it
    // returns, and one thread with the flag value shown.
    connection->timerUpdate();
    QCOMPARE(views.count(), 2);
    const QList<ConnectionThread *> threads = proxy.updateThreads(connection);
    QCOMPARE(threads.size(), 1);
    QCOMPARE(threads.first()->updateFlags(), 7);
    QTRY_VERIFY_WITH_TIMEOUT(idle(proxy, connection), 10000);
}

// Records the order in which the proxy announces results after one full update. The expected order
// is: about-checkpoints, submit points, checkpoints, the log key, progress, then the view request,
// six signals in all. It then reads the data back through the proxy's getters.
void TestServerProxy::resultsAreTakenIn()
{
    auto server = startServer();
    QVERIFY(server);
    setData(*server);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QStringList order;
    connect(&proxy, &ServerProxy::aboutUpdateCheckPoints, this, [&] { order << QStringLiteral("about"); });
    connect(
        &proxy, &ServerProxy::updateSubmitPointsRequest, this, [&] { order << QStringLiteral("points"); });
    connect(&proxy, &ServerProxy::updateCheckPointsRequest, this,
        [&] { order << QStringLiteral("checkpoints"); });
    connect(&proxy, &ServerProxy::updateLogRequest, this, [&](const QString &key) { order << key; });
    connect(&proxy, &ServerProxy::updateProgressRequest, this, [&] { order << QStringLiteral("progress"); });
    connect(
        &proxy, &ServerProxy::updateConnectionViewRequest, this, [&] { order << QStringLiteral("view"); });

    proxy.startUpdatingData();
    QTRY_VERIFY_WITH_TIMEOUT(idle(proxy, connection), 10000);
    QCOMPARE(order.size(), 6);
    QCOMPARE(order.mid(0, 3),
        (QStringList { QStringLiteral("about"), QStringLiteral("points"), QStringLiteral("checkpoints") }));
    QCOMPARE(order.mid(4), (QStringList { QStringLiteral("progress"), QStringLiteral("view") }));
    // The log signal's argument is the key for that connection's log. It sits at position three
    // only because the order was checked just above.
    const QString key = order.at(3);
    QVERIFY(key.endsWith(QString::number(connection->connectionId())));

    QList<LogMessage> messages;
    proxy.getLogData(key, messages);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().message, QStringLiteral("Started"));
    QList<ProgressData> progress;
    proxy.getProgressData(progress);
    QCOMPARE(progress.size(), 1);
    QCOMPARE(progress.first().jobName, QStringLiteral("a.pdf"));
    const QVector<FlowPtr> flows = proxy.getFlows(connection);
    QCOMPARE(flows.size(), 1);
    QCOMPARE(proxy.getSubmitPoints(flows.first()).size(), 1);
    QCOMPARE(proxy.getCheckPoints(flows.first()).size(), 1);

    // A disabled connection's progress is left out.
    connection->setEnabled(false);
    progress.clear();
    proxy.getProgressData(progress);
    QVERIFY(progress.isEmpty());
}

// Log-in is answered with a sender fault. The update still ends with one view request, but no
// submit points or flows are taken in. The status line shows the server name followed by the
// login-failed text.
void TestServerProxy::offlineResultsAreDropped()
{
    auto server = startServer();
    QVERIFY(server);
    setData(*server);
    server->setFault(Operation::CheckUserNameAndPass, Fault::senderFault());
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QSignalSpy views(&proxy, &ServerProxy::updateConnectionViewRequest);
    QSignalSpy points(&proxy, &ServerProxy::updateSubmitPointsRequest);

    proxy.startUpdatingData();
    QTRY_VERIFY_WITH_TIMEOUT(idle(proxy, connection), 10000);
    QCOMPARE(views.count(), 1);
    QCOMPARE(points.count(), 0);
    QVERIFY(proxy.getFlows(connection).isEmpty());
    QCOMPARE(proxy.getUpdateStatusStr(),
        QStringLiteral("Updating connection Test Server ") + ServerConnection::loginFailedText());
}

// Two ways a single fetch can fail. A log reply whose recId is not readable drops only the log:
// the checkpoint stays and no log signal fires. A receiver fault on the checkpoint call drops the
// checkpoint, but the log still arrives. Each row gives the status text that should explain the
// failure.
void TestServerProxy::failedFetchKeepsTheOthers_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("checkPoints");
    QTest::addColumn<bool>("log");
    QTest::addColumn<QString>("status");

    QTest::newRow("malformed log reply")
        << int(Operation::GetLogData07)
        << Fault::rawBody(QStringLiteral("<ombrel:GetLogData07Response><logs><recId>x</recId></logs>"
                                         "</ombrel:GetLogData07Response>"))
        << 1 << false << QStringLiteral("The server's answer could not be read");
    QTest::newRow("fault on checkpoints") << int(Operation::GetCheckPoints07) << Fault::receiverFault() << 0
                                          << true << QStringLiteral("The server reported an error");
}

// The connection ends offline, yet flows, submit points and progress from the fetches that did
// succeed are kept. Only the failing fetch's data is missing.
void TestServerProxy::failedFetchKeepsTheOthers()
{
    QFETCH(int, operation);
    QFETCH(Fault, fault);
    QFETCH(int, checkPoints);
    QFETCH(bool, log);
    QFETCH(QString, status);
    auto server = startServer();
    QVERIFY(server);
    setData(*server);
    server->setFault(Operation(operation), fault);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QSignalSpy logs(&proxy, &ServerProxy::updateLogRequest);

    proxy.startUpdatingData();
    QTRY_VERIFY_WITH_TIMEOUT(idle(proxy, connection), 10000);
    QVERIFY(!connection->isOnline());
    // The offline connection says why, not what the server said before.
    QCOMPARE(connection->statusText(), status);
    const QVector<FlowPtr> flows = proxy.getFlows(connection);
    QCOMPARE(flows.size(), 1);
    QCOMPARE(proxy.getSubmitPoints(flows.first()).size(), 1);
    QCOMPARE(proxy.getCheckPoints(flows.first()).size(), checkPoints);
    QCOMPARE(logs.count(), log ? 1 : 0);
    QList<ProgressData> progress;
    proxy.getProgressData(progress);
    QCOMPARE(progress.size(), 1);
}

// Row zero has the first update's log fetch fail. The other rows do a second update limited to a
// single page's flag, to check that the other page's data survives.
void TestServerProxy::partlyFailedUpdateIsCached_data()
{
    QTest::addColumn<int>("refresh");
    QTest::newRow("log fetch failed") << 0;
    // One page's refresh keeps what the other page shows.
    QTest::newRow("submit points page") << int(UpdateFlags::SubmitPoints);
    QTest::newRow("checkpoints page") << int(UpdateFlags::CheckPoints);
}

// Points the application path setting at a temporary folder, so the cache written by the proxy
// lands there; the guard removes the key even when a check fails. The server gets two flows: F1
// with only the submit point, and F2 with only the checkpoint, which holds job J1 with one
// outgoing connection.
void TestServerProxy::partlyFailedUpdateIsCached()
{
    QFETCH(int, refresh);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString folderKey = QStringLiteral("General/ApplicationPath");
    QSettings().setValue(folderKey, folder.path());
    const auto forget = qScopeGuard([folderKey] { QSettings().remove(folderKey); });
    auto server = startServer();
    QVERIFY(server);
    setData(*server);
    QList<testserver::Flow> flows = server->flows();
    testserver::Job job;
    job.id = QStringLiteral("J1");
    job.name = QStringLiteral("new.pdf");
    job.connections = { { QStringLiteral("out-1"), QStringLiteral("Approved") } };
    // The job is set before the flow is copied, so the copy that becomes F2 carries it. Only then
    // are the points cleared from each flow.
    flows[0].checkPoints[0].jobs = { job };
    // The point and the checkpoint each in a flow of its own.
    flows.append(flows[0]);
    flows[0].checkPoints.clear();
    flows[1].id = QStringLiteral("F2");
    flows[1].submitPoints.clear();
    server->setFlows(flows);
    if (!refresh)
        server->setFault(Operation::GetLogData07,
            Fault::rawBody(QStringLiteral("<ombrel:GetLogData07Response>"
                                          "<logs><recId>x</recId></logs>"
                                          "</ombrel:GetLogData07Response>")));
    auto proxy = std::make_unique<ServerProxy>();
    ServerConnection *connection = addConnection(*proxy, server->port());
    proxy->startUpdatingData();
    QTRY_VERIFY_WITH_TIMEOUT(idle(*proxy, connection), 10000);
    ::CheckPoint *checkPoint = proxy->getCheckPoints(proxy->getFlows(connection).value(1)).value(0).get();
    if (refresh) {
        proxy->startUpdatingConData(connection, refresh);
        QTRY_VERIFY_WITH_TIMEOUT(idle(*proxy, connection), 10000);
    }
    // With the failed log fetch the connection stays offline; after a clean one-page refresh it is
    // online.
    QCOMPARE(connection->isOnline(), refresh != 0);
    QCOMPARE(proxy->getFlows(connection).size(), 2);
    QVERIFY(checkPoint && checkPoint->hasJob(QStringLiteral("J1")));

    // The server is gone: the push waits, recorded in the file.
    server->setRefuseConnections(true);
    PushJobInfo info;
    info.connectionIds = { QStringLiteral("out-1") };
    info.jobName = job.name;
    info.push = true;
    checkPoint->pushJob(QStringLiteral("J1"), info);
    QTRY_VERIFY_WITH_TIMEOUT(!connection->isOnline(), 10000);
    QVERIFY(proxy->waitForCacheWrites(5000));
    proxy.reset();

    // After a restart it shows what was shown, and the push is queued.
    ServerProxy restarted;
    connection = addConnection(restarted, server->port());
    QSignalSpy loaded(&restarted, &ServerProxy::cachedDataLoaded);
    restarted.loadCachedData();
    QVERIFY(loaded.wait(10000));
    QCOMPARE(restarted.getFlows(connection).size(), 2);
    checkPoint = nullptr;
    for (const FlowPtr &flow : restarted.getFlows(connection))
        checkPoint = checkPoint ? checkPoint : restarted.getCheckPoints(flow).value(0).get();
    QVERIFY(checkPoint);
    // The push made while offline must come back waiting, with exactly one queued action.
    QCOMPARE(checkPoint->getJobStatus(QStringLiteral("J1")), int(CheckPointJobData::kPushWaiting));
    QCOMPARE(restarted.actionList().count(), 1);
}

// Adds a second flow whose checkpoint holds fifty jobs, then does one unrestricted update so both
// flows are known before the budget is lowered.
void TestServerProxy::replyOverItsLimitKeepsTheConnection()
{
    auto server = startServer();
    QVERIFY(server);
    setData(*server);
    testserver::Flow reviewOnly;
    reviewOnly.id = QStringLiteral("F2");
    reviewOnly.name = QStringLiteral("Review only");
    testserver::CheckPoint checkPoint;
    checkPoint.id = QStringLiteral("C2");
    checkPoint.name = QStringLiteral("Approve");
    for (int i = 0; i < 50; ++i) {
        testserver::Job job;
        job.id = QString::number(i);
        job.name = QStringLiteral("job %1.pdf").arg(i);
        checkPoint.jobs.append(job);
    }
    reviewOnly.checkPoints.append(checkPoint);
    server->setFlows({ server->flows().first(), reviewOnly });
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QSignalSpy logs(&proxy, &ServerProxy::updateLogRequest);
    proxy.startUpdatingData();
    QTRY_VERIFY_WITH_TIMEOUT(idle(proxy, connection), 10000);
    QCOMPARE(proxy.getFlows(connection).size(), 2);

    // Fifty jobs are over this budget; a log message and a progress record
    // are not.
    CallBounds::setRecordBudget(4000);
    // The guard puts back the default record budget even when a check fails.
    const auto restore = qScopeGuard([] { CallBounds::setRecordBudget(CallBounds::kRecordBudget); });
    // Two refreshes run under the small budget. Each refused checkpoint reply must keep the
    // session: CheckConnect is sent only once in the whole test and the connection stays online.
    for (int refresh = 0; refresh < 2; ++refresh) {
        proxy.startUpdatingData();
        QTRY_VERIFY_WITH_TIMEOUT(idle(proxy, connection), 10000);
    }
    QVERIFY(connection->isOnline());
    QCOMPARE(ServerTest::operations(*server).count(QStringLiteral("CheckConnect")), 1);
    QCOMPARE(connection->statusText(), QStringLiteral("The server's answer was too large: checkpoints"));
    // The note for the failed page is prefixed with the server name, and no note exists for pages
    // that fetched fine.
    QCOMPARE(proxy.fetchFailureNote(UpdateFlags::CheckPoints),
        QStringLiteral("Test Server: The server's answer was too large: checkpoints"));
    QVERIFY(proxy.fetchFailureNote(UpdateFlags::Progress).isEmpty());
    // What the refused reply would have replaced stays, flow included.
    const QVector<FlowPtr> flows = proxy.getFlows(connection);
    QCOMPARE(flows.size(), 2);
    QCOMPARE(proxy.getCheckPoints(flows.last()).size(), 1);
    // One log request per update, three in all, because the log reply fits the budget every time.
    QCOMPARE(logs.count(), 3);
}

// Logs in directly, then makes the flow-list call hang, so the SubmitPoints update blocks inside
// it while the Progress update waits behind it.
void TestServerProxy::removingDuringHangingUpdateIsBounded()
{
    auto server = startServer();
    QVERIFY(server);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QVERIFY(connection->connectToServer());
    connection->login();
    server->setFault(Operation::GetFlowList07, Fault::hang());
    QSignalSpy points(&proxy, &ServerProxy::updateSubmitPointsRequest);
    QSignalSpy checkPoints(&proxy, &ServerProxy::updateCheckPointsRequest);
    QSignalSpy progress(&proxy, &ServerProxy::updateProgressRequest);
    QSignalSpy cleared(&proxy, &ServerProxy::clearLogRequest);

    proxy.startUpdatingData(UpdateFlags::SubmitPoints);
    proxy.startUpdatingData(UpdateFlags::Progress);
    // Waits for the server to record the expected calls, so the hanging call is in progress before
    // removal starts.
    QVERIFY(server->waitForJournal(5, 5000));
    QPointer<ConnectionThread> running = proxy.updateThreads(connection).at(0);
    QPointer<ConnectionThread> waiting = proxy.updateThreads(connection).at(1);

    QElapsedTimer clock;
    clock.start();
    // Removal must return within 2 s despite the hang. The connection is gone and each page gets
    // one update and one log clear for the removal.
    QVERIFY(proxy.removeConnection(0));
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(proxy.getConnectionCount(), 0);
    QCOMPARE(points.count(), 1);
    QCOMPARE(checkPoints.count(), 1);
    QCOMPARE(progress.count(), 1);
    QCOMPARE(cleared.count(), 1);
    // QPointer becomes null once each thread object is deleted, which must happen within 5 s after
    // removal.
    QTRY_VERIFY_WITH_TIMEOUT(running.isNull() && waiting.isNull(), 5000);
    // Index zero no longer exists, so a second removal fails.
    QVERIFY(!proxy.removeConnection(0));
    server->releaseHangingCalls();
}

// A connection on a closed port never came online. Removing it must still reset the pages and
// clear its log once, naming the connection by id.
void TestServerProxy::removingOfflineConnectionClearsItsData()
{
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, closedPort());
    QSignalSpy reset(&proxy, &ServerProxy::resetPages);
    QSignalSpy cleared(&proxy, &ServerProxy::clearLogRequest);
    // The id is read before removal because the connection pointer is not used afterwards.
    const int id = connection->connectionId();
    QVERIFY(proxy.removeConnection(0));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(cleared.first().first().toInt(), id);
}

// The first two GetStatus calls are delayed by 300 ms, so both log-ins started by
// loginAllConnections are still running when more Login requests arrive for the first connection
// and for nullptr.
void TestServerProxy::activitiesOnePerConnection()
{
    auto server = startServer();
    QVERIFY(server);
    server->setFault(Operation::GetStatus, Fault::delay(300).times(2));
    ServerProxy proxy;
    ServerConnection *first = addConnection(proxy, server->port());
    ServerConnection *second = addConnection(proxy, server->port());
    QSignalSpy ended(&proxy, &ServerProxy::refreshConnectionModelRequest);

    proxy.loginAllConnections();
    // Asked for while one runs (Apply's log-in): it waits for that one and
    // then runs once, however often it was asked for.
    proxy.startConnectionActivity(first, ActivityFlags::Login, false);
    proxy.startConnectionActivity(first, ActivityFlags::Login, false);
    proxy.startConnectionActivity(nullptr, ActivityFlags::Login, false);
    QVERIFY(proxy.hasConnectionActivity(first));
    QVERIFY(proxy.hasConnectionActivity(second));
    // Five requests lead to three ended activities and three log-in calls in total, and afterwards
    // neither connection has an activity left.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 10000);
    QVERIFY(!proxy.hasConnectionActivity(first));
    QVERIFY(!proxy.hasConnectionActivity(second));
    QVERIFY(first->isOnline());
    QVERIFY(second->isOnline());
    QCOMPARE(operations(*server).count(QStringLiteral("CheckUserNameAndPass")), 3);
    // A request made after everything has ended starts a new activity, which ends as the fourth.
    proxy.startConnectionActivity(first, ActivityFlags::Login, false);
    QVERIFY(proxy.hasConnectionActivity(first));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 4, 10000);
}

// Probing a closed port gives one refresh, and no connection is added even after a further 50 ms.
void TestServerProxy::localServerProbe()
{
    auto server = startServer();
    QVERIFY(server);
    ServerProxy proxy;
    ServerConnection *saved = addConnection(proxy, server->port());
    QSignalSpy refresh(&proxy, &ServerProxy::refreshConnectionModelRequest);

    proxy.tryDefaultConnection(QStringLiteral("user"), QString(), QStringLiteral("127.0.0.1"), closedPort());
    QTRY_COMPARE_WITH_TIMEOUT(refresh.count(), 1, 10000);
    QTest::qWait(50);
    QCOMPARE(proxy.getConnectionCount(), 1);

    refresh.clear();
    proxy.tryDefaultConnection(
        QStringLiteral("user"), QString(), QStringLiteral("127.0.0.1"), server->port());
    // Connect ended, probe added, log-in ended.
    QTRY_COMPARE_WITH_TIMEOUT(refresh.count(), 3, 10000);
    // The boolean argument is true only for the refresh that announces the added probe, and false
    // for the connect and log-in endings around it.
    QCOMPARE(refresh.at(0).first().toBool(), false);
    QCOMPARE(refresh.at(1).first().toBool(), true);
    QCOMPARE(refresh.at(2).first().toBool(), false);
    QCOMPARE(proxy.getConnectionCount(), 2);
    ServerConnection *probe = proxy.getConnection(1);
    QVERIFY(probe->isOnline());
    QCOMPARE(probe->statusText(), QStringLiteral("Running"));
    // The probe is a second connection with its own id, online, and reports the server's Running
    // status.
    QVERIFY(probe->connectionId() != saved->connectionId());
}

// The connection is online when it is disabled and applied. A Login activity must then close it
// and clear its log. The lambda records the thread its handler runs in, and the test expects the
// test's own thread, not the worker.
void TestServerProxy::disabledConnectionClearsInGuiThread()
{
    auto server = startServer();
    QVERIFY(server);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QVERIFY(connection->connectToServer());
    connection->login();
    QVERIFY(connection->isOnline());
    connection->setEnabled(false);
    connection->applySettings();

    QThread *clearedIn = nullptr;
    connect(&proxy, &ServerProxy::clearLogRequest, this, [&] { clearedIn = QThread::currentThread(); });
    QSignalSpy points(&proxy, &ServerProxy::updateSubmitPointsRequest);
    proxy.startConnectionActivity(connection, ActivityFlags::Login, false);
    QTRY_VERIFY_WITH_TIMEOUT(clearedIn, 5000);
    QCOMPARE(clearedIn, QThread::currentThread());
    QTRY_COMPARE_WITH_TIMEOUT(points.count(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!proxy.hasConnectionActivity(connection), 5000);
    QCOMPARE(connection->statusText(), QStringLiteral("Disabled"));
    // After disabling, the status reads Disabled, no check time remains, and the server's last
    // recorded operation is the close.
    QVERIFY(!connection->lastCheckTime().isValid());
    QCOMPARE(operations(*server).last(), QStringLiteral("CloseConnection"));
}

// Row zero has only the update hang. The other row adds seven servers that hang on
// CloseConnection.
void TestServerProxy::closeAllConnectionsIsBounded_data()
{
    // More servers that stop answering only when they are closed.
    QTest::addColumn<int>("closing");
    QTest::newRow("an update hangs") << 0;
    QTest::newRow("seven more do not answer the close") << 7;
}

// The hanging server blocks both progress fetches and the close. In rows with silent servers, the
// close limit is the default from CallTimeouts instead of the short test value; the guard restores
// the timeouts afterwards.
void TestServerProxy::closeAllConnectionsIsBounded()
{
    QFETCH(int, closing);
    auto good = startServer();
    auto hanging = startServer();
    QVERIFY(good && hanging);
    ServerProxy proxy;
    ServerConnection *first = addConnection(proxy, good->port());
    ServerConnection *second = addConnection(proxy, hanging->port());
    std::vector<std::unique_ptr<testserver::Server>> silent;
    QList<ServerConnection *> all { first, second };
    for (int i = 0; i < closing; ++i) {
        silent.push_back(startServer());
        silent.back()->setFault(Operation::CloseConnection, Fault::hang());
        all.append(addConnection(proxy, silent.back()->port()));
    }
    for (ServerConnection *connection : std::as_const(all)) {
        QVERIFY(connection->connectToServer());
        connection->login();
    }
    // Each closing call with the program's own limit.
    ServerConnection::CallTimeouts timeouts = ServerConnection::callTimeouts();
    const auto restore = qScopeGuard([timeouts] { ServerConnection::setCallTimeouts(timeouts); });
    timeouts.closeMs = closing ? ServerConnection::CallTimeouts().closeMs : timeouts.closeMs;
    ServerConnection::setCallTimeouts(timeouts);
    hanging->setFault(Operation::GetProgressData, Fault::hang());
    hanging->setFault(Operation::CloseConnection, Fault::hang());
    proxy.startUpdatingData(UpdateFlags::Progress);
    // The good server must have received its progress call and finished its update before closing.
    // Otherwise a loaded machine could record that call after the close and break the check on its
    // last operation.
    QVERIFY(hanging->waitForJournal(6, 5000));
    // The good server's request has arrived too, so that a loaded machine
    // cannot journal it after the close.
    QTRY_VERIFY_WITH_TIMEOUT(operations(*good).contains(QStringLiteral("GetProgressData")), 5000);
    // The good server's update has ended (a slow build may still be in it).
    QTRY_VERIFY_WITH_TIMEOUT(!first->hasRunningThreads(), 5000);

    QElapsedTimer clock;
    clock.start();
    proxy.closeAllConnections();
    // The allowed time does not grow with the number of silent servers, so their closes cannot be
    // waited for one after another. The message prints the measured milliseconds.
    QVERIFY2(clock.elapsed() < (closing ? ServerProxy::closeCallsWaitMs() : 0) + 3000,
        qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(operations(*good).last(), QStringLiteral("CloseConnection"));
    QVERIFY(!first->isOnline());
    QVERIFY(first->threads().isEmpty() || !first->hasRunningThreads());
    QVERIFY(!second->hasRunningThreads());
    // Hanging calls are released before the servers go out of scope.
    hanging->releaseHangingCalls();
    for (const auto &server : silent)
        server->releaseHangingCalls();
}

// GetStatus hangs, so both the update and the log-in activity are blocked. The test waits until
// the server has recorded those calls before destroying the proxy.
void TestServerProxy::destroyingProxyWithHangingThreads()
{
    auto server = startServer();
    QVERIFY(server);
    server->setFault(Operation::GetStatus, Fault::hang());
    auto proxy = std::make_unique<ServerProxy>();
    ServerConnection *connection = addConnection(*proxy, server->port());
    proxy->startUpdatingData();
    proxy->startConnectionActivity(connection, ActivityFlags::Login, false);
    QVERIFY(server->waitForJournal(3, 5000));

    QElapsedTimer clock;
    clock.start();
    proxy.reset();
    // Destruction must not wait for the blocked threads; it must return within 2 s.
    QVERIFY(clock.elapsed() < 2000);
    QTest::qWait(50); // deferred deletes run without touching freed objects
    server->releaseHangingCalls();
}

// Expands to the test program's main function for this class. The moc include below it is needed
// because the Q_OBJECT class is declared in this source file.
VORNEX_TEST_GUILESS_MAIN(TestServerProxy)
#include "tst_serverproxy.moc"
