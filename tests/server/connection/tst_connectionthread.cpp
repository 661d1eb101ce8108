/*
 * Starts a local test server, connects to it through a ServerProxy and runs ConnectionThread
 * objects against it. Each test then checks which operations reached the server, in what order and
 * with which arguments, what the thread hands over through its take methods, and what it leaves on
 * the ServerConnection: online flag, status text, flow table and last log time. Faults are set on
 * the server before the thread starts, so a run meets them from its first call. Most tests go
 * through runThread, which blocks until the finished signal. The last two tests drive the proxy
 * instead, to cover disabling a connection while an attempt is running.
 */
#include "ConnectionThread.h"
#include "FetchedPoints.h"
#include "ServerConnection.h"
#include "ServerProxy.h"
#include "ServerTestSupport.h"
#include "ServerTime.h"
#include "TestEnv.h"
#include "WorkFlags.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace testserver;
using namespace ServerTest;

namespace {

// Fills every field except the stamp, message and job with fixed values, so the logRecords checks
// on module, server, flow and type have known answers; job stays a null string unless one is
// given.
LogEntry logEntry(const QString &stamp, const QString &message, const QString &job = QString())
{
    LogEntry entry;
    entry.timeStamp = stamp;
    entry.module = QStringLiteral("Mover");
    entry.serverName = QStringLiteral("Test Server");
    entry.flowName = QStringLiteral("Flow one");
    entry.jobName = job;
    entry.message = message;
    entry.type = QStringLiteral("info");
    return entry;
}

// F1 holds submit point S1, and F2 holds checkpoint C1 with job J1. The push test addresses F2, C1
// and J1 by these ids, and the full update expects F1 and F2 as the flow ids sent with the submit
// point request.
QList<testserver::Flow> twoFlows()
{
    testserver::Flow first;
    first.id = QStringLiteral("F1");
    first.name = QStringLiteral("Flow one");
    testserver::SubmitPoint point;
    point.id = QStringLiteral("S1");
    point.name = QStringLiteral("In");
    first.submitPoints.append(point);
    testserver::Flow second;
    second.id = QStringLiteral("F2");
    second.name = QStringLiteral("Flow two");
    testserver::CheckPoint checkPoint;
    checkPoint.id = QStringLiteral("C1");
    checkPoint.name = QStringLiteral("Review");
    testserver::Job job;
    job.id = QStringLiteral("J1");
    job.name = QStringLiteral("a.pdf");
    checkPoint.jobs.append(job);
    second.checkPoints.append(checkPoint);
    return { first, second };
}

// Runs one thread to its end; the thread stays for its results.
std::unique_ptr<ConnectionThread> runThread(
    ServerConnection *connection, int activity, int updateFlags = UpdateFlags::All)
{
    // With no parent, the returned unique_ptr alone owns the thread. The first argument of
    // setUpdateParams comes back as the lastHours argument of GetProgressData, as "10" in
    // fullUpdateOnNeverConnectedServer.
    auto thread = std::make_unique<ConnectionThread>(nullptr, connection, activity);
    thread->setUpdateParams(10, updateFlags);
    // The spy is made before start, so a finished signal from a very short run is still counted.
    QSignalSpy finished(thread.get(), &ConnectionThread::finished);
    thread->start();
    // A run longer than 15 s gives nullptr, which the caller's QVERIFY(thread) turns into a
    // failure.
    if (!finished.wait(15000))
        return nullptr;
    return thread;
}

} // namespace

class TestConnectionThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fullUpdateOnNeverConnectedServer();
    void logRecords();
    void logTimeKeptWhenFirstStampDoesNotParse();
    void emptyLogReplyMovesToFetchTime();
    void messagesAloneFetchNoFlowList();
    void failedFetchGoesOfflineAndLaterStepsStillRun();
    void pushSendsAndFetchesNothing();
    void pushOnUnreachableServerSendsNothing();
    void selfDeletingThreadReportsOnce();
    void stopEndsAHangingCallAtOnce();
    void disablingEndsAHangingAttempt_data();
    void disablingEndsAHangingAttempt();
    void userCallLeavesADisabledConnectionOffline();
};

void TestConnectionThread::initTestCase()
{
    // Runs once before the first test, so every connection made below uses the shortened timeouts.
    useShortTimeouts();
}

void TestConnectionThread::fullUpdateOnNeverConnectedServer()
{
    auto server = startServer();
    QVERIFY(server);
    server->setFlows(twoFlows());
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());

    // Login plus Update on a fresh connection: the expected list is the three log-in steps
    // followed by the five fetches of UpdateFlags::All, in this order.
    const auto thread = runThread(connection, ActivityFlags::Login | ActivityFlags::Update);
    QVERIFY(thread);
    QCOMPARE(thread->getStatusText(), QStringLiteral("has completed"));
    QCOMPARE(operations(*server),
        (QStringList { QStringLiteral("CheckConnect"), QStringLiteral("GetStatus"),
            QStringLiteral("CheckUserNameAndPass"), QStringLiteral("GetFlowList07"),
            QStringLiteral("GetSubmitPoints07"), QStringLiteral("GetCheckPoints07"),
            QStringLiteral("GetLogData07"), QStringLiteral("GetProgressData") }));
    // Journal indices follow that list: 4 is GetSubmitPoints07, which carries the flow ids in flow
    // list order, 5 is GetCheckPoints07, 6 is GetLogData07 and 7 is GetProgressData.
    const QList<JournalEntry> journal = server->journal();
    QCOMPARE(journal.at(4).arguments.value(QStringLiteral("flowIds[0]")), QStringLiteral("F1"));
    QCOMPARE(journal.at(4).arguments.value(QStringLiteral("flowIds[1]")), QStringLiteral("F2"));
    QCOMPARE(journal.at(5).arguments.value(QStringLiteral("withJobs")), QStringLiteral("1"));
    // A connection that has never fetched logs asks from this fixed start stamp.
    QCOMPARE(journal.at(6).arguments.value(QStringLiteral("lastTime")),
        QStringLiteral("2007-01-01T00:00:00.000Z"));
    QCOMPARE(journal.at(7).arguments.value(QStringLiteral("lastHours")), QStringLiteral("10"));

    const std::unique_ptr<FetchedPoints> points = thread->takeFetchedPoints();
    QVERIFY(points);
    QCOMPARE(points->submitPoints.size(), size_t(2));
    QCOMPARE(points->checkPoints.size(), 2);
    // Flow names from the flow list are kept on the connection itself, not only in the handed-over
    // points.
    QCOMPARE(connection->getFlowName(QStringLiteral("F2")), QStringLiteral("Flow two"));
    // The thread's log time text is expected to end with the connection's id.
    QVERIFY(!thread->getLogTime().isEmpty());
    QVERIFY(thread->getLogTime().endsWith(QString::number(connection->connectionId())));
}

void TestConnectionThread::logRecords()
{
    auto server = startServer();
    QVERIFY(server);
    // The first entry's XML message should come out as its inner text "Moved"; the second, which
    // is not well formed, should give a null message.
    server->setLogs({ logEntry(QStringLiteral("2024-03-31T02:30:00.250Z"),
                          QStringLiteral("<LogRecord>Moved</LogRecord>"), QStringLiteral("a.pdf")),
        logEntry(QStringLiteral("2024-03-31T01:00:00.000Z"), QStringLiteral("not <xml")) });
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());

    auto thread = runThread(connection, ActivityFlags::Login | ActivityFlags::Update, UpdateFlags::Messages);
    QVERIFY(thread);
    // Three records came (the server's head record and two), two became
    // messages.
    const std::unique_ptr<LogBatch> batch = thread->takeLogBatch();
    QVERIFY(batch);
    QCOMPARE(batch->size(), 2);
    const LogMessage &first = batch->at(0);
    QCOMPARE(first.connectionId, connection->connectionId());
    // Checking the UTC hour as well shows that the parsed stamp keeps 02:30 UTC rather than being
    // moved through local time.
    QCOMPARE(first.timeStamp, ServerTime::parse(QStringLiteral("2024-03-31T02:30:00.250Z")));
    QCOMPARE(first.timeStamp.toUTC().time().hour(), 2);
    QCOMPARE(first.module, QStringLiteral("Mover"));
    QCOMPARE(first.server, QStringLiteral("Test Server"));
    QCOMPARE(first.flow, QStringLiteral("Flow one"));
    QCOMPARE(first.job, QStringLiteral("a.pdf"));
    QCOMPARE(first.type, QStringLiteral("info"));
    QCOMPARE(first.message, QStringLiteral("Moved"));
    QVERIFY(batch->at(1).message.isNull());

    // The head record's stamp, the newest, is where the next fetch starts;
    // it is UTC with a real "Z".
    QCOMPARE(connection->lastLogTime(), ServerTime::parse(QStringLiteral("2024-03-31T02:30:00.250Z")));
    // The journal is cleared so first() below is the second run's first call. That run has no
    // Login and only Messages, so its first call is GetLogData07.
    server->clearJournal();
    thread = runThread(connection, ActivityFlags::Update, UpdateFlags::Messages);
    QVERIFY(thread);
    QCOMPARE(server->journal().first().arguments.value(QStringLiteral("lastTime")),
        QStringLiteral("2024-03-31T02:30:00.250Z"));
    // Nothing newer than the stored stamp was sent, so no messages are expected.
    QCOMPARE(thread->takeLogBatch()->size(), 0);
}

void TestConnectionThread::logTimeKeptWhenFirstStampDoesNotParse()
{
    auto server = startServer();
    QVERIFY(server);
    // QString::arg fills the lowest remaining marker, so record.arg(0) sets the recId and the next
    // arg sets the stamp. The reply therefore holds record 0 stamped "yesterday", which does not
    // parse, followed by record 7 with a valid stamp.
    const QString record = QStringLiteral("<recId>%1</recId><timeStamp>%2</timeStamp><module/><serverName/>"
                                          "<flowName/><jobName/><message/><type/>");
    server->setFault(Operation::GetLogData07,
        Fault::rawBody(reply(QStringLiteral("GetLogData07"),
            QStringLiteral("<logs>%1</logs><logs>%2</logs>")
                .arg(record.arg(0).arg(QStringLiteral("yesterday")),
                    record.arg(7).arg(QStringLiteral("2024-01-02T03:04:05.006Z"))))));
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    const QDateTime before = connection->lastLogTime();

    auto thread = runThread(connection, ActivityFlags::Login | ActivityFlags::Update, UpdateFlags::Messages);
    QVERIFY(thread);
    const std::unique_ptr<LogBatch> batch = thread->takeLogBatch();
    QVERIFY(batch);
    // Only record 7 becomes a message. Because the first record's stamp did not parse, the stored
    // log time stays where it was.
    QCOMPARE(batch->size(), 1);
    QCOMPARE(batch->first().recordId, 7);
    QCOMPARE(connection->lastLogTime(), before);
}

void TestConnectionThread::emptyLogReplyMovesToFetchTime()
{
    auto server = startServer();
    QVERIFY(server);
    // The log reply's body holds no content, so no records at all.
    server->setFault(
        Operation::GetLogData07, Fault::rawBody(reply(QStringLiteral("GetLogData07"), QString())));
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    // One millisecond earlier, so a stored time taken in the same millisecond still compares at or
    // after start.
    const QDateTime start = QDateTime::currentDateTimeUtc().addMSecs(-1);

    auto thread = runThread(connection, ActivityFlags::Login | ActivityFlags::Update, UpdateFlags::Messages);
    QVERIFY(thread);
    const std::unique_ptr<LogBatch> batch = thread->takeLogBatch();
    QVERIFY(batch);
    QVERIFY(batch->isEmpty());
    QVERIFY(!thread->getLogTime().isEmpty());
    // With no records, the last log time moves to the time of the fetch, which lies between start
    // and now. The thread's log time text begins with that time in server format.
    QVERIFY(connection->lastLogTime() >= start);
    QVERIFY(connection->lastLogTime() <= QDateTime::currentDateTimeUtc());
    QVERIFY(thread->getLogTime().startsWith(ServerTime::format(connection->lastLogTime())));
}

void TestConnectionThread::messagesAloneFetchNoFlowList()
{
    auto server = startServer();
    QVERIFY(server);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());

    auto thread = runThread(connection, ActivityFlags::Login | ActivityFlags::Update,
        UpdateFlags::Messages | UpdateFlags::Progress);
    QVERIFY(thread);
    // mid(3) drops the three log-in steps. With only Messages and Progress asked, no flow list or
    // point fetch is made and no points are handed over.
    QCOMPARE(operations(*server).mid(3),
        (QStringList { QStringLiteral("GetLogData07"), QStringLiteral("GetProgressData") }));
    QVERIFY(!thread->takeFetchedPoints());
    QVERIFY(thread->takeProgressList());
}

void TestConnectionThread::failedFetchGoesOfflineAndLaterStepsStillRun()
{
    auto server = startServer();
    QVERIFY(server);
    server->setFlows(twoFlows());
    // The flow list call fails with a receiver fault. The "old" flow added before the run shows
    // whether the flow table survives that failure.
    server->setFault(Operation::GetFlowList07, Fault::receiverFault());
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    connection->addFlow(QStringLiteral("old"), QStringLiteral("Old"));
    QSignalSpy disconnected(connection, &ServerConnection::disconnected);

    auto thread = runThread(connection, ActivityFlags::Login | ActivityFlags::Update);
    QVERIFY(thread);
    // A failed fetch is expected to raise exactly one disconnected signal and leave the connection
    // offline.
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!connection->isOnline());
    // The flow table went with the failed flow list; the steps after it
    // were still made, with no flow ids.
    QVERIFY(!connection->getFlow(QStringLiteral("old")));
    QCOMPARE(operations(*server).mid(3),
        (QStringList { QStringLiteral("GetFlowList07"), QStringLiteral("GetSubmitPoints07"),
            QStringLiteral("GetCheckPoints07"), QStringLiteral("GetLogData07"),
            QStringLiteral("GetProgressData") }));
    // Journal index 4 is GetSubmitPoints07, sent without any flowIds entry because the list was
    // lost.
    QVERIFY(!server->journal().at(4).arguments.contains(QStringLiteral("flowIds[0]")));
    // Even after the failed step the thread reports completion.
    QCOMPARE(thread->getStatusText(), QStringLiteral("has completed"));
}

void TestConnectionThread::pushSendsAndFetchesNothing()
{
    auto server = startServer();
    QVERIFY(server);
    server->setFlows(twoFlows());
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());

    // This is the push info the server must receive: a new job name, two output connection ids and
    // one filled metadata field.
    PushJobInfo info;
    info.jobName = QStringLiteral("renamed.pdf");
    info.connectionIds = QStringList { QStringLiteral("out1"), QStringLiteral("out2") };
    MetadataToFill field;
    field.label = QStringLiteral("Approved by");
    field.value = QStringLiteral("Ann");
    field.valueIsRequired = true;
    field.key = QStringLiteral("never:sent");
    info.requiredMetadata.append(field);
    info.push = true;

    // Push is combined with Update and UpdateFlags::All, yet the expected journal holds only the
    // connect probe and the push, with no log-in and no fetch.
    auto thread = std::make_unique<ConnectionThread>(
        nullptr, connection, ActivityFlags::Push | ActivityFlags::Update);
    thread->setUpdateParams(10, UpdateFlags::All);
    thread->setPushParams(QStringLiteral("F2"), QStringLiteral("C1"), QStringLiteral("J1"), info);
    QSignalSpy finished(thread.get(), &ConnectionThread::finished);
    // As in runThread, the spy exists before start.
    thread->start();
    QVERIFY(finished.wait(10000));

    QCOMPARE(operations(*server),
        (QStringList { QStringLiteral("CheckConnect"), QStringLiteral("PushCheckpointJob") }));
    const QList<Push> pushes = server->pushes();
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes.first().jobId, QStringLiteral("J1"));
    QCOMPARE(pushes.first().request.jobName, QStringLiteral("renamed.pdf"));
    QCOMPARE(pushes.first().request.connectionIds, info.connectionIds);
    // Of the metadata field, only the count and the value are checked here.
    QCOMPARE(pushes.first().request.requiredMetadata.size(), 1);
    QCOMPARE(pushes.first().request.requiredMetadata.first().value, QStringLiteral("Ann"));
    QVERIFY(!thread->takeFetchedPoints());
}

void TestConnectionThread::pushOnUnreachableServerSendsNothing()
{
    ServerProxy proxy;
    // No server listens on closedPort, so the connect probe fails. The thread still finishes,
    // reports "(Not connected)" and leaves the connection marked as having to connect.
    ServerConnection *connection = addConnection(proxy, closedPort());
    auto thread = runThread(connection, ActivityFlags::Push);
    QVERIFY(thread);
    QCOMPARE(thread->getStatusText(), QStringLiteral("(Not connected)"));
    QVERIFY(connection->mustConnect());
}

void TestConnectionThread::selfDeletingThreadReportsOnce()
{
    auto server = startServer();
    QVERIFY(server);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());

    // Created with new and held only by a QPointer, which becomes null once the thread deletes
    // itself after finishing.
    QPointer<ConnectionThread> thread = new ConnectionThread(nullptr, connection, ActivityFlags::Login);
    QSignalSpy finished(thread.data(), &ConnectionThread::finished);
    thread->start();
    QVERIFY(finished.wait(5000));
    // finished must come exactly once and carry the connection as its first argument.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().value<ServerConnection *>(), connection);
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 5000);
    // By then the connection no longer lists the thread, and the log-in has left it online.
    QVERIFY(connection->threads().isEmpty());
    QVERIFY(connection->isOnline());
}

void TestConnectionThread::stopEndsAHangingCallAtOnce()
{
    auto server = startServer();
    QVERIFY(server);
    // GetStatus never answers, so the thread blocks in the second log-in step.
    server->setFault(Operation::GetStatus, Fault::hang());
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());

    auto thread = std::make_unique<ConnectionThread>(
        nullptr, connection, ActivityFlags::Login | ActivityFlags::Update);
    thread->setUpdateParams(10, UpdateFlags::All);
    thread->start();
    // Waits until both CheckConnect and GetStatus are in the journal, so the stop below lands on
    // the hanging call rather than on a thread that has not started.
    QVERIFY(server->waitForJournal(2, 5000));
    QElapsedTimer clock;
    clock.start();
    // stop must return true in well under a second instead of waiting out the call's timeout.
    QVERIFY(thread->stop(5000));
    QVERIFY(clock.elapsed() < 1000);
    // Nothing after the stop reached the server.
    QCOMPARE(
        operations(*server), (QStringList { QStringLiteral("CheckConnect"), QStringLiteral("GetStatus") }));
    // The cut call tells nothing about the server.
    QVERIFY(connection->isOnline());
    QVERIFY(connection->statusText() != QStringLiteral("Can't reach host"));
    // Releases the hung GetStatus before the server object is destroyed.
    server->releaseHangingCalls();
}

void TestConnectionThread::disablingEndsAHangingAttempt_data()
{
    // Each row hangs one of the three log-in steps, stored as the int value of its Operation.
    QTest::addColumn<int>("hanging");
    QTest::newRow("connect") << int(Operation::CheckConnect);
    QTest::newRow("status") << int(Operation::GetStatus);
    QTest::newRow("log-in") << int(Operation::CheckUserNameAndPass);
}

// Unticked and applied, as the Connections page does, while the first
// log-in hangs: the attempt ends at once and the connection says
// "Disabled"; ticked again, it logs in.
void TestConnectionThread::disablingEndsAHangingAttempt()
{
    QFETCH(int, hanging);
    // The scope guard puts the saved bounds back on every exit from this function, failed checks
    // included, since the QVERIFY and QTRY macros return early.
    const ServerConnection::CallTimeouts saved = ServerConnection::callTimeouts();
    ServerConnection::CallTimeouts bounds = saved;
    // Longer than the waits below: only a stopped attempt ends in time.
    bounds.shortProbeMs = 15000;
    bounds.longProbeMs = 15000;
    bounds.workerIoMs = 15000;
    ServerConnection::setCallTimeouts(bounds);
    const auto restore = qScopeGuard([saved] { ServerConnection::setCallTimeouts(saved); });
    auto server = startServer();
    QVERIFY(server);
    const Operation operation = Operation(hanging);
    server->setFault(operation, Fault::hang());
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    proxy.loginAllConnections();
    // Waits until the hanging operation has reached the server, so the disable below falls on an
    // attempt that is in progress.
    QTRY_VERIFY_WITH_TIMEOUT(operations(*server).contains(OperationInfo::name(operation)), 5000);

    // Disabling, applying and then starting a Login activity is the sequence expected to cut the
    // attempt. No activity may remain after 5 s, far short of the 15 s bounds.
    connection->setEnabled(false);
    connection->applySettings();
    proxy.startConnectionActivity(connection, ActivityFlags::Login, false);
    QTRY_VERIFY_WITH_TIMEOUT(!proxy.hasConnectionActivity(connection), 5000);
    QCOMPARE(connection->statusText(), QStringLiteral("Disabled"));
    QVERIFY(!connection->isOnline());
    // The cut attempt must record no check time.
    QVERIFY(!connection->lastCheckTime().isValid());

    // Faults are cleared before the hung call is released, so every call made from here on is
    // answered.
    server->clearFaults();
    server->releaseHangingCalls();
    connection->setEnabled(true);
    connection->applySettings();
    proxy.startConnectionActivity(connection, ActivityFlags::Login, false);
    // Online from the probe on; the server's status comes with the log-in.
    QTRY_COMPARE_WITH_TIMEOUT(connection->statusText(), QStringLiteral("Running"), 10000);
    QVERIFY(connection->isOnline());
}

// A lock release still goes out for a disabled connection, but its answer
// does not bring the connection online: queued work would follow.
void TestConnectionThread::userCallLeavesADisabledConnectionOffline()
{
    auto server = startServer();
    QVERIFY(server);
    server->setFlows(twoFlows());
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    proxy.loginAllConnections();
    // Waits for the first log-in and for its activity to end before disabling.
    QTRY_VERIFY_WITH_TIMEOUT(connection->isOnline(), 10000);
    QTRY_VERIFY(!proxy.hasConnectionActivity(connection));
    connection->setEnabled(false);
    connection->applySettings();
    proxy.startConnectionActivity(connection, ActivityFlags::Login, false);
    QTRY_VERIFY_WITH_TIMEOUT(!proxy.hasConnectionActivity(connection), 5000);
    QCOMPARE(connection->statusText(), QStringLiteral("Disabled"));

    // The spy is made before the release, so any connected signal the release caused would be
    // counted.
    QSignalSpy connected(connection, &ServerConnection::connected);
    connection->releaseJobLock(QStringLiteral("F2"), QStringLiteral("C1"), QStringLiteral("J1"));
    // pendingLockReleases reaching 0 marks the release as done; the journal check shows it reached
    // the server.
    QTRY_COMPARE_WITH_TIMEOUT(connection->pendingLockReleases(), 0, 5000);
    QVERIFY(operations(*server).contains(QStringLiteral("SetJobLockStatus")));
    QVERIFY(!connection->isOnline());
    QCOMPARE(connected.count(), 0);
    QCOMPARE(connection->statusText(), QStringLiteral("Disabled"));
}

VORNEX_TEST_GUILESS_MAIN(TestConnectionThread)
#include "tst_connectionthread.moc"
