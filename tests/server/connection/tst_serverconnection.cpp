/*
 * Tests ServerConnection against a local test server, covering how hosts become endpoints, the
 * connect probe, login, timeouts, pings beside a hanging worker thread, job locks, closing and the
 * flow table. Each test builds a ServerProxy and adds a connection to it. It then drives the
 * connection directly or through a ConnectionThread and checks the server's journal of received
 * operations against the connection's status text, online state and signals. Tests that change the
 * shared static call timeouts save them first and set them back. HeldStdStreams swaps the
 * process's standard input and output for pipes during one test, so that a read from standard
 * input can be ended on demand and anything printed can be checked.
 */
#include "ConnectionThread.h"
#include "ServerConnection.h"
#include "ServerConnectionTest.h"
#include "ServerProxy.h"
#include "ServerTestSupport.h"
#include "TestEnv.h"
#include "WorkFlags.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace testserver;
using namespace ServerTest;

namespace {

// gSOAP, given an endpoint without a host, talks over the process's own
// standard streams. While this lives, standard input is a pipe that nobody
// writes to, so a read from it blocks, and standard output is caught.
class HeldStdStreams
{
public:
    // Standard output is flushed first so text buffered before the swap reaches the real output
    // and not the pipe. The saved copies of descriptors 0 and 1 let restore put them back. The
    // read end of the output pipe is made non-blocking, so the drain loop in restore stops when
    // the pipe is empty instead of waiting.
    HeldStdStreams()
    {
        std::fflush(stdout);
        if (::pipe2(m_in, O_CLOEXEC) != 0 || ::pipe2(m_out, O_CLOEXEC) != 0)
            qFatal("no pipes");
        m_savedIn = ::dup(0);
        m_savedOut = ::dup(1);
        ::dup2(m_in[0], 0);
        ::dup2(m_out[1], 1);
        ::fcntl(m_out[0], F_SETFL, O_NONBLOCK);
    }
    // Runs restore on early returns from a test too. Because restore is guarded by m_held, an
    // explicit call beforehand makes this a no-op.
    ~HeldStdStreams() { restore(); }

    // A blocked read ends: nobody will write any more.
    void endInput()
    {
        // Uses -1 to mark the write end as closed, so the test's own call and the one inside
        // restore never close it twice.
        if (m_in[1] >= 0)
            ::close(m_in[1]);
        m_in[1] = -1;
    }

    // Puts the streams back; returns what was written to standard output.
    QByteArray restore()
    {
        // Later calls return the bytes already collected without touching any descriptor again.
        if (!m_held)
            return m_written;
        m_held = false;
        // Closing the input first gives end of file to any thread still reading descriptor 0,
        // before that descriptor is switched back.
        endInput();
        // This second flush pushes stdio's buffer into the pipe while descriptor 1 still points at
        // it, so buffered output is caught too.
        std::fflush(stdout);
        ::dup2(m_savedIn, 0);
        ::dup2(m_savedOut, 1);
        // Once these are closed, the only write end of the output pipe has been replaced by the
        // original descriptor 1. The drain loop below then ends at end of file.
        for (int fd : { m_savedIn, m_savedOut, m_in[0], m_out[1] })
            ::close(fd);
        char buffer[4096];
        ssize_t n;
        // Stops on 0, which is end of file, or on -1, which is the empty-pipe error from
        // non-blocking mode.
        while ((n = ::read(m_out[0], buffer, sizeof buffer)) > 0)
            m_written.append(buffer, n);
        ::close(m_out[0]);
        return m_written;
    }

private:
    // Index 0 is each pipe's read end and index 1 its write end. m_in[1] stays open until
    // endInput, so reads of standard input block until then.
    int m_in[2] {};
    int m_out[2] {};
    int m_savedIn = -1;
    int m_savedOut = -1;
    // Stays true from construction until the first restore.
    bool m_held = true;
    QByteArray m_written;
};

} // namespace

void TestServerConnection::initTestCase()
{
    useShortTimeouts();
}

void TestServerConnection::endpointsDropSchemePrefixes()
{
    ServerProxy proxy;
    ServerConnection *connection = proxy.getConnection(
        proxy.addConnection(QStringLiteral("u"), QString(), QStringLiteral("https://localhost"), 51008));
    connection->applySettings();
    QCOMPARE(connection->host(), QStringLiteral("localhost"));
    QCOMPARE(connection->plainEndPoint(), QByteArray("http://localhost:51008"));
    QCOMPARE(connection->secureEndPoint(), QByteArray("https://localhost:51008"));
    // Written with "https://", the host asks for SSL.
    QVERIFY(connection->isSecure());
    QCOMPARE(connection->getEndPoint(), QByteArray("https://localhost:51008"));
    // No display name: the host stands in.
    QCOMPARE(connection->serverName(), QStringLiteral("localhost"));
    QCOMPARE(connection->settings().serverName, QStringLiteral("localhost"));

    connection->setHost(QStringLiteral("http://srv"));
    connection->setPort(4000);
    connection->setDisplayName(QStringLiteral("Main"));
    connection->applySettings();
    QCOMPARE(connection->host(), QStringLiteral("srv"));
    QCOMPARE(connection->plainEndPoint(), QByteArray("http://srv:4000"));
    QVERIFY(!connection->isSecure()); // the user's "http://" takes it back
    QCOMPARE(connection->serverName(), QStringLiteral("Main"));
    // applySettings alone contacts nothing, so the status still reads as never connected.
    QCOMPARE(connection->statusText(), QStringLiteral("Never connected"));

    // Pasted as an address: a scheme in capitals and a closing slash.
    connection->setHost(QStringLiteral(" HTTPS://srv2/ "));
    connection->applySettings();
    // Blanks are trimmed, the capital scheme is recognised and the trailing slash is dropped. Port
    // 4000 from the earlier setPort is kept.
    QCOMPARE(connection->host(), QStringLiteral("srv2"));
    QCOMPARE(connection->getEndPoint(), QByteArray("https://srv2:4000"));
}

// The first CheckConnect, sent to the plain endpoint, is answered, so the connection is not
// secure. Login then sends GetStatus and CheckUserNameAndPass. The name in the server's reply
// replaces the host as the server name, and connected is not emitted a second time.
void TestServerConnection::plainServerAnswersFirstProbe()
{
    auto server = startServer();
    QVERIFY(server);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QSignalSpy connected(connection, &ServerConnection::connected);

    QVERIFY(connection->connectToServer());
    QVERIFY(!connection->isSecure());
    QVERIFY(connection->isOnline());
    // Ticked as online in the list from here: not "Never connected".
    QCOMPARE(connection->statusText(), QStringLiteral("Connected"));
    QVERIFY(!connection->mustConnect());
    QCOMPARE(connected.count(), 1);
    QCOMPARE(connection->getEndPoint(), server->endpoint());
    QCOMPARE(operations(*server), QStringList { QStringLiteral("CheckConnect") });
    // The probe goes out without credentials.
    QVERIFY(server->journal().first().user.isEmpty());
    QVERIFY(server->journal().first().password.isEmpty());

    connection->login();
    QCOMPARE(connection->statusText(), QStringLiteral("Running"));
    QCOMPARE(connection->serverName(), QStringLiteral("Test Server"));
    QCOMPARE(connection->settings().serverName, QStringLiteral("Test Server"));
    QVERIFY(connection->lastCheckTime().isValid());
    QCOMPARE(connected.count(), 1);
    QCOMPARE(operations(*server).mid(1),
        (QStringList { QStringLiteral("GetStatus"), QStringLiteral("CheckUserNameAndPass") }));
}

void TestServerConnection::checkConnectAnsweringZeroIsNoAnswer()
{
    auto server = startServer();
    QVERIFY(server);
    // The server sends this body in place of its own CheckConnect reply, so the probe gets an
    // answer whose value is 0.
    server->setFault(Operation::CheckConnect,
        Fault::rawBody(reply(QStringLiteral("CheckConnect"), QStringLiteral("<param-1>0</param-1>"))));
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());

    QVERIFY(!connection->connectToServer());
    QVERIFY(connection->mustConnect());
    QVERIFY(!connection->isOnline());
    // Both plain probes reached the server.
    QCOMPARE(operations(*server).count(QStringLiteral("CheckConnect")), 2);
    // After every probe fails, the endpoint is left at the plain one.
    QCOMPARE(connection->getEndPoint(), server->endpoint());
}

void TestServerConnection::unreachableHostStaysOffline()
{
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, closedPort());
    QSignalSpy disconnected(connection, &ServerConnection::disconnected);

    auto *thread = new ConnectionThread(nullptr, connection, ActivityFlags::Login);
    // In the calls shown, the parameters passed here are 10 and a flag set. The thread is deleted
    // only after its status text has been read.
    thread->setUpdateParams(10, UpdateFlags::All); // keep it for its status text
    QSignalSpy finished(thread, &ConnectionThread::finished);
    thread->start();
    QVERIFY(finished.wait(5000));
    QCOMPARE(thread->getStatusText(), QStringLiteral("(Not connected)"));
    delete thread;

    QVERIFY(!connection->isOnline());
    QVERIFY(connection->mustConnect());
    // The connection's own status names the cause, while the thread reports the generic "(Not
    // connected)" text.
    QCOMPARE(connection->statusText(), QStringLiteral("Can't reach host"));
    QCOMPARE(connection->getEndPoint(), connection->plainEndPoint());
    QCOMPARE(disconnected.count(), 0); // it never was online
}

// Four rows hold hosts that fail validation, including a bare scheme and a name with a blank. The
// fifth holds a valid address on a disabled connection. Each row expects a status text that says
// why no call was made.
void TestServerConnection::connectionThatCannotBeAskedSaysWhy_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("status");
    const QString missing = QStringLiteral("The host name is missing or not valid");
    QTest::newRow("no host") << QString() << true << missing;
    QTest::newRow("scheme only") << QStringLiteral("https://") << true << missing;
    QTest::newRow("blanks") << QStringLiteral("   ") << true << missing;
    QTest::newRow("not a host name") << QStringLiteral("ser ver") << true << missing;
    QTest::newRow("disabled") << QStringLiteral("127.0.0.1") << false << QStringLiteral("Disabled");
}

void TestServerConnection::connectionThatCannotBeAskedSaysWhy()
{
    QFETCH(QString, host);
    QFETCH(bool, enabled);
    QFETCH(QString, status);
    ServerProxy proxy;
    ServerConnection *connection
        = proxy.getConnection(proxy.addConnection(QStringLiteral("user"), QString(), host, closedPort()));
    connection->setEnabled(enabled);
    connection->applySettings();

    // If a call reached gSOAP without a host, it would read this pipe and block instead of
    // failing.
    HeldStdStreams streams;
    auto *thread = new ConnectionThread(nullptr, connection, ActivityFlags::Login);
    thread->setUpdateParams(10, UpdateFlags::All); // keep it
    thread->start();
    // The first wait shows whether the thread ended by itself within 5 s. Ending the input then
    // frees a thread stuck on standard input, so the second wait can stop it before it is deleted.
    const bool ended = thread->wait(QDeadlineTimer(5000));
    streams.endInput();
    const bool stopped = thread->wait(QDeadlineTimer(20000));
    // The streams are restored before any check, so a failing QVERIFY leaves the process with its
    // real standard input and output.
    const QByteArray written = streams.restore();
    QVERIFY(stopped);
    delete thread;
    QVERIFY2(ended, "blocked on standard input");
    QVERIFY2(written.isEmpty(), written.constData());
    QCOMPARE(connection->statusText(), status);
    QVERIFY(!connection->isOnline());
    QVERIFY(connection->mustConnect());
    // An invalid time shows that no check was ever made.
    QVERIFY(!connection->lastCheckTime().isValid());

    // A job lock released meanwhile fails, and says nothing new.
    connection->releaseJobLock(QStringLiteral("F1"), QStringLiteral("C1"), QStringLiteral("J1"));
    // The release runs asynchronously, so it counts as a running user call at once and drops to 0
    // when it ends.
    QCOMPARE(connection->runningUserCalls(), 1);
    QTRY_COMPARE(connection->runningUserCalls(), 0);
    QCOMPARE(connection->statusText(), status);
    // Waits until the proxy holds no activity for this connection, then checks that nothing
    // changed the status text meanwhile.
    QTRY_VERIFY(!proxy.hasConnectionActivity(connection));
    QCOMPARE(connection->statusText(), status);
}

void TestServerConnection::silentListenerCostsOnlyTheProbeTimes()
{
    // Connections are taken into the backlog and never answered, over
    // plain HTTP or TLS.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const ServerConnection::CallTimeouts saved = ServerConnection::callTimeouts();
    ServerConnection::CallTimeouts probes = saved;
    // With these probe bounds, the limit below is 2·300 + 2·600 + 1500 = 3300 ms: two probes at
    // each bound plus slack. The timeouts are put back before the check, so a failure does not
    // leave them changed.
    probes.shortProbeMs = 300;
    probes.longProbeMs = 600;
    ServerConnection::setCallTimeouts(probes);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, silent.serverPort());

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!connection->connectToServer());
    const qint64 elapsed = clock.elapsed();
    ServerConnection::setCallTimeouts(saved);
    QVERIFY2(elapsed < 2 * 300 + 2 * 600 + 1500, qPrintable(QString::number(elapsed)));
    QVERIFY(connection->mustConnect());
}

void TestServerConnection::slowServerHitsReceiveTimeout()
{
    auto server = startServer();
    QVERIFY(server);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QVERIFY(connection->connectToServer());
    // The reply is delayed 3000 ms past the worker's I/O bound, so login must give up at that
    // bound.
    server->setFault(Operation::GetStatus, Fault::delay(ServerConnection::callTimeouts().workerIoMs + 3000));

    QElapsedTimer clock;
    clock.start();
    connection->login();
    // Finishing under bound + 2000 ms shows login did not wait for the delayed reply. The receive
    // timeout takes the connection offline with its own status text.
    QVERIFY(clock.elapsed() < ServerConnection::callTimeouts().workerIoMs + 2000);
    QVERIFY(!connection->isOnline());
    QCOMPARE(connection->statusText(), QStringLiteral("The server did not answer in time"));
}

void TestServerConnection::pingGoesThroughWhileWorkerHangs()
{
    auto server = startServer();
    QVERIFY(server);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QVERIFY(connection->connectToServer());
    connection->login();
    QVERIFY(connection->isOnline());
    QVERIFY(connection->ping());

    // The update thread's GetFlowList07 call hangs on the server. Waiting for one more journal
    // entry than before confirms that the worker's call has arrived.
    server->setFault(Operation::GetFlowList07, Fault::hang());
    auto *thread = new ConnectionThread(nullptr, connection, ActivityFlags::Update);
    thread->setUpdateParams(10, UpdateFlags::SubmitPoints);
    thread->start();
    QVERIFY(server->waitForJournal(int(server->journal().size()) + 1, 5000));

    // User calls have contexts of their own: they do not wait for the
    // worker's call, blocking or not.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(connection->ping());
    QVERIFY(clock.elapsed() < 1000);
    bool answered = false;
    connection->pingAsync(this, [&answered](bool ok) { answered = ok; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, 2000);
    QVERIFY(connection->isOnline());

    clock.restart();
    // The thread stops within a second even though its call never returned. The hanging handler is
    // released only after the thread is gone.
    QVERIFY(thread->stop(5000));
    QVERIFY(clock.elapsed() < 1000);
    delete thread;
    server->releaseHangingCalls();
}

// On a connection that never connected, ping returns false and starts a connect through the proxy.
// Once that activity ends, only CheckConnect has been sent and ping succeeds.
void TestServerConnection::pingOnNeverConnectedAsksForConnect()
{
    auto server = startServer();
    QVERIFY(server);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QSignalSpy activityEnded(&proxy, &ServerProxy::refreshConnectionModelRequest);

    QVERIFY(!connection->ping());
    QVERIFY(proxy.hasConnectionActivity(connection));
    QVERIFY(!connection->ping()); // a second request starts nothing new
    QVERIFY(activityEnded.wait(5000));
    // Only one activity ran, and the single refresh request carried false.
    QCOMPARE(activityEnded.count(), 1);
    QCOMPARE(activityEnded.first().first().toBool(), false);
    QVERIFY(!proxy.hasConnectionActivity(connection));
    QVERIFY(connection->isOnline());
    QCOMPARE(operations(*server), QStringList { QStringLiteral("CheckConnect") });
    QVERIFY(connection->ping());
}

// One flow F1 holds check point C1 with job J1, so lock calls for those ids name a real job on the
// server.
void TestServerConnection::jobLocks()
{
    auto server = startServer();
    QVERIFY(server);
    testserver::Flow flow;
    flow.id = QStringLiteral("F1");
    flow.name = QStringLiteral("Flow one");
    testserver::CheckPoint checkPoint;
    checkPoint.id = QStringLiteral("C1");
    checkPoint.name = QStringLiteral("Check");
    testserver::Job job;
    job.id = QStringLiteral("J1");
    job.name = QStringLiteral("a.pdf");
    checkPoint.jobs.append(job);
    flow.checkPoints.append(checkPoint);
    server->setFlows({ flow });
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());

    // Not connected yet: nothing is sent.
    QVERIFY(
        !connection->setJobLockStatus(QStringLiteral("F1"), QStringLiteral("C1"), QStringLiteral("J1"), 1));
    QVERIFY(connection->getJobLockStatus(QStringLiteral("F1"), QStringLiteral("C1"), QStringLiteral("J1"))
                .isEmpty());
    // The refused calls above started a connect, and this waits for it to end.
    QTRY_VERIFY_WITH_TIMEOUT(!proxy.hasConnectionActivity(connection), 5000);
    QVERIFY(connection->isOnline());

    QVERIFY(
        connection->setJobLockStatus(QStringLiteral("F1"), QStringLiteral("C1"), QStringLiteral("J1"), 1));
    const QString held = server->lock(QStringLiteral("F1"), QStringLiteral("C1"), QStringLiteral("J1"));
    QVERIFY(!held.isEmpty());
    QCOMPARE(
        connection->getJobLockStatus(QStringLiteral("F1"), QStringLiteral("C1"), QStringLiteral("J1")), held);
    // An unknown job fails the call but leaves the connection online. A receiver fault below fails
    // it too, but also emits disconnected once and requires a reconnect.
    QVERIFY(
        !connection->setJobLockStatus(QStringLiteral("F1"), QStringLiteral("C1"), QStringLiteral("nope"), 1));
    QVERIFY(connection->isOnline());
    QVERIFY(
        connection->setJobLockStatus(QStringLiteral("F1"), QStringLiteral("C1"), QStringLiteral("J1"), 0));
    QVERIFY(server->lock(QStringLiteral("F1"), QStringLiteral("C1"), QStringLiteral("J1")).isEmpty());

    const JournalEntry last = server->journal().last();
    QCOMPARE(last.operation, QStringLiteral("SetJobLockStatus"));
    QCOMPARE(last.arguments.value(QStringLiteral("lockStatus")), QStringLiteral("0"));

    server->setFault(Operation::GetJobLockStatus, Fault::receiverFault());
    QSignalSpy disconnected(connection, &ServerConnection::disconnected);
    QVERIFY(connection->getJobLockStatus(QStringLiteral("F1"), QStringLiteral("C1"), QStringLiteral("J1"))
                .isEmpty());
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(connection->mustConnect());
}

// A lock check that hangs until its bound, while a later ping answers: the
// late failure does not take the connection offline (a queued push would
// wait for a reconnect nobody asks for).
void TestServerConnection::failureOvertakenBySuccessKeepsOnline()
{
    auto server = startServer();
    QVERIFY(server);
    const ServerConnection::CallTimeouts saved = ServerConnection::callTimeouts();
    ServerConnection::CallTimeouts bounds = saved;
    // A 1500 ms user I/O bound makes the hanging lock check fail after about 1.5 s. The scope
    // guard puts the bounds back on every exit, including a failed QVERIFY.
    bounds.userIoMs = 1500;
    ServerConnection::setCallTimeouts(bounds);
    const auto restore = qScopeGuard([saved] { ServerConnection::setCallTimeouts(saved); });
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QVERIFY(connection->connectToServer());
    connection->login();
    QVERIFY(connection->isOnline());

    server->setFault(Operation::GetJobLockStatus, Fault::hang());
    QSignalSpy disconnected(connection, &ServerConnection::disconnected);
    bool answered = true;
    bool done = false;
    connection->getJobLockStatusAsync(QStringLiteral("F1"), QStringLiteral("C1"), QStringLiteral("J1"),
        connection, [&](bool ok, const QString &) {
            answered = ok;
            done = true;
        });
    // The ping is sent only after the lock check has reached the server, so the ping's success
    // comes later than the check started.
    QTRY_VERIFY_WITH_TIMEOUT(server->journal().count() > 0
            && server->journal().last().operation == QStringLiteral("GetJobLockStatus"),
        5000);
    QVERIFY(connection->ping());
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QVERIFY(!answered);
    QCOMPARE(disconnected.count(), 0);
    QVERIFY(connection->isOnline());

    // A failure with no later success still counts.
    connection->getJobLockStatusAsync(QStringLiteral("F1"), QStringLiteral("C1"), QStringLiteral("J1"),
        connection, [&](bool, const QString &) {});
    // The fault still hangs every GetJobLockStatus, so this call fails too. With no success after
    // it, disconnected is emitted once.
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 10000);
    QVERIFY(!connection->isOnline());
}

void TestServerConnection::closingSendsCloseOnlyWhenOnline()
{
    auto server = startServer();
    QVERIFY(server);
    ServerProxy proxy;
    ServerConnection *connection = addConnection(proxy, server->port());
    QSignalSpy disconnected(connection, &ServerConnection::disconnected);
    QSignalSpy cleared(&proxy, &ServerProxy::clearLogRequest);

    // A connection that was never online sends nothing on close and emits neither signal.
    connection->disconnectFromServer();
    QCOMPARE(disconnected.count(), 0);
    QCOMPARE(cleared.count(), 0);
    QVERIFY(server->journal().isEmpty());

    QVERIFY(connection->connectToServer());
    connection->login();
    // Clearing the journal leaves only the close to check. The clear-log request carries this
    // connection's id, and the close carries authorization.
    server->clearJournal();
    connection->disconnectFromServer();
    QCOMPARE(disconnected.count(), 1);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(cleared.first().first().toInt(), connection->connectionId());
    QCOMPARE(operations(*server), QStringList { QStringLiteral("CloseConnection") });
    QVERIFY(!server->journal().first().authorization.isEmpty());
    QVERIFY(!connection->isOnline());

    // A server that takes the close and never answers does not hold the
    // caller up.
    QVERIFY(connection->connectToServer());
    connection->login();
    server->setFault(Operation::CloseConnection, Fault::hang());
    QElapsedTimer clock;
    clock.start();
    connection->disconnectFromServer();
    // The caller returns within the close bound plus 1 s, even though the server never answers.
    QVERIFY(clock.elapsed() < ServerConnection::callTimeouts().closeMs + 1000);
    server->releaseHangingCalls();
}

void TestServerConnection::flowTable()
{
    ServerProxy proxy;
    // Port 1 is never contacted, because the flow table is local to the connection.
    ServerConnection *connection = addConnection(proxy, 1);
    QVERIFY(!connection->getFlow(QStringLiteral("F1")));
    QCOMPARE(connection->getFlowName(QStringLiteral("F1")), QStringLiteral(""));
    const FlowPtr first = connection->addFlow(QStringLiteral("F1"), QStringLiteral("One"));
    // Adding an existing id returns the same flow object and takes the new name. An unknown id
    // gives a null pointer and an empty name.
    const FlowPtr again = connection->addFlow(QStringLiteral("F1"), QStringLiteral("Renamed"));
    QCOMPARE(first.get(), again.get());
    QCOMPARE(connection->getFlowName(QStringLiteral("F1")), QStringLiteral("Renamed"));
    QCOMPARE(connection->getFlow(QStringLiteral("F1")).get(), first.get());
}

VORNEX_TEST_GUILESS_MAIN(TestServerConnection)
