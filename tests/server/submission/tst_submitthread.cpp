/*
 * Exercises the upload path of SubmitPoint and SubmitThread against a local test server. Each test
 * writes a file or folder tree under its own temp directory, queues it as a job on a SubmitPoint,
 * starts it, and then watches the job's status, sent size and delivery note while the server
 * throttles, stalls, drops, hangs or refuses. The fixture is shared state: initTestCase sets
 * shorter timeouts once, init builds a fresh server, connection and point for every test, and
 * cleanup tears them down in reverse. Outcomes are checked against the server's upload records and
 * request journal and against what SavedSubmissions still holds.
 */
#include "SavedSubmissions.h"
#include "ServerConnection.h"
#include "ServerTestSupport.h"
#include "SubmitPoint.h"
#include "SubmitStatus.h"
#include "SubmitThread.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>

#include <unistd.h>

using TestFiles::describe;
using TestFiles::pattern;
using TestFiles::settingsStore;
using TestFiles::writeFile;

namespace {

// The settings key checked in treeArrivesByteIdentical spells out "flow-1:point-1" literally, so
// these two ids must stay in step with it.
const QString flowId = QStringLiteral("flow-1");
const QString pointId = QStringLiteral("point-1");

// What a job's tree looks like under the name it travels with.
QMap<QString, QString> renamed(const QMap<QString, QString> &tree, const QString &from, const QString &to)
{
    // Drops as many leading characters of each key as `from` has, without checking that they
    // match, and puts `to` in front; e.g. "job/text.txt" with "job" to "Anders genannt" becomes
    // "Anders genannt/text.txt".
    QMap<QString, QString> out;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        out.insert(to + it.key().mid(from.size()), it.value());
    return out;
}

// The server's only flow, holding one submit point whose ids match those the SubmitPoint in init
// is built with, so the point addresses something the server knows.
testserver::Flow flowWithPoint()
{
    testserver::Flow flow;
    flow.id = flowId;
    flow.name = QStringLiteral("Flow");
    testserver::SubmitPoint point;
    point.id = pointId;
    point.name = QStringLiteral("Point");
    flow.submitPoints.append(point);
    return flow;
}

// rememberLastValue is always the inverse of required, and the first test checks both cases; the
// key gets a fixed value that no assertion looks at.
MetadataToFill field(const QString &label, const QString &value, bool required)
{
    MetadataToFill f;
    f.label = label;
    f.description = label + QStringLiteral(" description");
    f.dataType = QStringLiteral("string");
    f.dataFormat = QStringLiteral("^.+$");
    f.valueIsRequired = required;
    f.rememberLastValue = !required;
    f.value = value;
    f.key = QStringLiteral("never sent");
    return f;
}

} // namespace

// QtTest runs the private slots in declaration order, calling init before and cleanup after each
// one, and runs each data-driven slot once per row of its _data table.
class TestSubmitThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void treeArrivesByteIdentical();
    void compressedAndPlainUploads_data();
    void compressedAndPlainUploads();
    void cancelledThrottledUploadEndsInError();
    void cancelReachesAServerThatStoppedReading();
    void serverThatReadsAtATrickleFailsTheUpload();
    void droppedConnectionThenRetryFromTheStart();
    void contentChangingUnderwayAbortsTheTransfer();
    void filesChangedSinceAddingAreSentAsTheyAre_data();
    void filesChangedSinceAddingAreSentAsTheyAre();
    void silentServerHitsTheTimeout_data();
    void silentServerHitsTheTimeout();
    void refusalsAndFailures();
    void pointDeletedDuringUploadStopsIt();

private:
    // Joins a name onto the current test's work directory; it does not create anything.
    QString path(const QString &name) const { return m_work + QLatin1Char('/') + name; }
    SubmittedFilePtr submit(const QString &path, bool start = true);
    bool waitForEnd(const SubmittedFilePtr &job, int timeoutMs = 60000);
    QList<testserver::Upload> acceptedUploads() const;

    // Per-test directory named after the running test function; removed at the start of init and,
    // on success only, in cleanup.
    QString m_work;
    std::unique_ptr<testserver::Server> m_server;
    // Owned here; the point is built with its raw pointer, so cleanup must reset the point before
    // the connection.
    std::unique_ptr<ServerConnection> m_connection;
    std::unique_ptr<SubmitPoint> m_point;
    // Guards m_statuses, which the upload thread appends to through a direct connection while the
    // test thread reads it.
    QMutex m_statusMutex;
    // Every status a job reported through StatusChanged, in the order emitted; cleared by init.
    QList<int> m_statuses;
};

void TestSubmitThread::initTestCase()
{
    // Timeouts are set once for every test; tests that shorten one of them put the saved values
    // back themselves.
    ServerTest::useShortTimeouts();
    SubmitThread::Timeouts timeouts;
    timeouts.connectMs = 3000;
    timeouts.sendMs = 5000;
    timeouts.receiveMs = 5000;
    SubmitThread::setTimeouts(timeouts);
    // Sets the point's stop wait to 3000 ms for every SubmitPoint the tests build.
    SubmitPoint::setStopWaitMs(3000);
}

void TestSubmitThread::init()
{
    // e.g. "<temp>/submit-treeArrivesByteIdentical"; removing it first keeps leftovers from an
    // earlier failed run out of the tree being sent.
    m_work
        = QDir::tempPath() + QStringLiteral("/submit-") + QString::fromLatin1(QTest::currentTestFunction());
    QDir(m_work).removeRecursively();
    QVERIFY(QDir().mkpath(m_work));
    m_server = ServerTest::startServer();
    // A null server stops the test here, before anything dereferences it.
    QVERIFY(m_server);
    m_server->setFlows({ flowWithPoint() });
    // Connects as "user" with an empty password to the server's port on the loopback address.
    m_connection = std::make_unique<ServerConnection>(
        nullptr, QStringLiteral("user"), QString(), QStringLiteral("127.0.0.1"), m_server->port());
    m_point = std::make_unique<SubmitPoint>(m_connection.get(), pointId, flowId, QStringLiteral("Point"));
    m_statuses.clear();
}

void TestSubmitThread::cleanup()
{
    // Reverse of construction: the point goes first because it holds the connection's raw pointer,
    // and the server last so open requests still have a peer while the point stops.
    m_point.reset();
    m_connection.reset();
    m_server.reset();
    // Cleared so jobs saved by one test are never read back by the next.
    settingsStore().clear();
    // A failed test keeps its files for inspection; init of the same test removes them next time.
    if (!QTest::currentTestFailed())
        QDir(m_work).removeRecursively();
}

SubmittedFilePtr TestSubmitThread::submit(const QString &path, bool start)
{
    // Right after addJob the job's path is already under the settings store, as the first test
    // checks before the upload ends.
    const SubmittedFilePtr job = m_point->addJob(path);
    // The lambda keeps only a raw pointer; the SubmittedFilePtr handed back to the caller keeps
    // the job alive while signals can still arrive.
    SubmittedFile *raw = job.get();
    // Runs in the upload thread, at each change, in order.
    connect(
        raw, &SubmittedFile::StatusChanged, this,
        [this, raw] {
            const QMutexLocker lock(&m_statusMutex);
            m_statuses.append(raw->getStatus());
        },
        Qt::DirectConnection);
    // Passing false lets the caller attach signal spies before the first attempt can emit
    // anything.
    if (start)
        m_point->startSubmit(raw);
    return job;
}

// Polls every 20 ms until the job both shows a resting status and is no longer being submitted;
// the status alone can settle before the upload thread lets go. Returns false once timeoutMs (60 s
// by default) passes.
bool TestSubmitThread::waitForEnd(const SubmittedFilePtr &job, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        const int status = job->getStatus();
        // Waiting for the connection again: the job's request never left.
        if ((status == SubmitStatus::Finished || status == SubmitStatus::Error
                || status == SubmitStatus::WaitingConnection)
            && !m_point->isSubmitting(job.get()))
            return true;
        // qWait also runs the event loop, so queued signals reach their receivers while waiting.
        QTest::qWait(20);
    }
    return false;
}

// Keeps the server's order, so last() is the newest upload the server accepted.
QList<testserver::Upload> TestSubmitThread::acceptedUploads() const
{
    QList<testserver::Upload> accepted;
    for (const testserver::Upload &upload : m_server->uploads()) {
        if (upload.accepted)
            accepted.append(upload);
    }
    return accepted;
}

void TestSubmitThread::treeArrivesByteIdentical()
{
    const QString root = path(QStringLiteral("Lieferung – März"));
    // About 50 MB in five files plus two nested empty folders, with non-ASCII names in folders,
    // files and the job name: 20,000,000 and 27,000,000 bytes, 3,072,000 bytes (2048 × 1500), one
    // empty file and one 17-byte file.
    QVERIFY(writeFile(root + QStringLiteral("/a/b/c/deep.bin"), 20 * 1000 * 1000, 1));
    QVERIFY(writeFile(root + QStringLiteral("/日本/データ.bin"), 27 * 1000 * 1000, 2));
    QVERIFY(writeFile(root + QStringLiteral("/exact.bin"), 2048 * 1500, 3));
    QVERIFY(writeFile(root + QStringLiteral("/a/empty.txt"), 0, 4));
    QVERIFY(writeFile(root + QStringLiteral("/Ωμέγα/😀 small.txt"), 17, 5));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/leer/auch leer")));
    // Set before the job is added; the server must get both fields back with every attribute set
    // here.
    m_point->setMetadata({ field(QStringLiteral("Customer"), QStringLiteral("Müller & Söhne"), true),
        field(QStringLiteral("Order"), QStringLiteral("42"), false) });

    const SubmittedFilePtr job = submit(root);
    // %1 is the server's port; "0" is the index under which the first saved job is stored.
    QVERIFY(settingsStore().contains(
        QStringLiteral("Submittions/127.0.0.1:%1/flow-1:point-1/0/path").arg(m_server->port())));
    QVERIFY(waitForEnd(job));
    QCOMPARE(job->getStatus(), int(SubmitStatus::Finished));
    {
        const QMutexLocker lock(&m_statusMutex);
        // Exactly three changes and no others, e.g. no repeated Uploading or a direct jump to
        // Finished.
        QCOMPARE(m_statuses,
            (QList<int> { SubmitStatus::Uploading, SubmitStatus::Verifying, SubmitStatus::Finished }));
    }

    const QList<testserver::Upload> uploads = m_server->uploads();
    QCOMPARE(uploads.size(), 1);
    const testserver::Upload &upload = uploads.first();
    // On failure the server's own error text is printed.
    QVERIFY2(upload.accepted && upload.complete, qPrintable(upload.error));
    QVERIFY(upload.viaAttachment);
    QCOMPARE(upload.fullSubmitSize, job->getTotalSize());
    // Received bytes equal the announced full size, so the whole stream arrived, not just a prefix
    // the server accepted.
    QCOMPARE(upload.bytesReceived, upload.fullSubmitSize);
    QCOMPARE(upload.jobName, QStringLiteral("Lieferung – März"));
    QCOMPARE(upload.flowId, flowId);
    QCOMPARE(upload.targetId, pointId);
    QCOMPARE(upload.attachmentType, QByteArray("streamer"));
    QCOMPARE(upload.optionsText, QByteArray("My Submit"));
    QCOMPARE(upload.metadata.size(), 2);
    QCOMPARE(upload.metadata[0].label, QStringLiteral("Customer"));
    QCOMPARE(upload.metadata[0].description, QStringLiteral("Customer description"));
    QCOMPARE(upload.metadata[0].dataType, QStringLiteral("string"));
    QCOMPARE(upload.metadata[0].dataFormat, QStringLiteral("^.+$"));
    QCOMPARE(upload.metadata[0].valueIsRequired, true);
    QCOMPARE(upload.metadata[0].rememberLastValue, false);
    QCOMPARE(upload.metadata[0].value, QStringLiteral("Müller & Söhne"));
    QCOMPARE(upload.metadata[1].rememberLastValue, true);
    // describe compares the whole tree, so the empty file and empty folders must arrive too.
    QCOMPARE(describe(upload.mainFile), describe(root));

    // Finished jobs are no longer kept for the next run.
    QTRY_VERIFY(SavedSubmissions::readAll().isEmpty());
    // Only once the thread is gone does the next call show that a finished job is not sent again.
    QTRY_VERIFY(!m_point->hasThread(job.get()));
    m_point->startSubmit(job.get());
    QCOMPARE(job->getStatus(), int(SubmitStatus::Finished));
    QVERIFY(!job->getStartTimeText().isEmpty());
    // Once finished, the time-left text is the end time in ISO form.
    QCOMPARE(job->getTimeLeftText(), job->getEndTime().toString(Qt::ISODate));
}

void TestSubmitThread::compressedAndPlainUploads_data()
{
    QTest::addColumn<bool>("compress");
    QTest::newRow("plain") << false;
    QTest::newRow("compressed") << true;
}

void TestSubmitThread::compressedAndPlainUploads()
{
    QFETCH(bool, compress);
    // The server's compression answer decides the request's Content-Encoding, checked on both the
    // upload and every journaled request.
    m_server->setCompressClientJobs(compress);
    const QString root = path(QStringLiteral("job"));
    // A 3,000,000-byte binary file beside 4,500,000 bytes of one repeated 45-byte line, so both
    // poorly and highly compressible content travel in one job.
    QVERIFY(writeFile(root + QStringLiteral("/random.bin"), 3 * 1000 * 1000, 9));
    {
        QFile text(root + QStringLiteral("/text.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        for (int i = 0; i < 100000; ++i)
            text.write("The same line again and again, compressible.\n");
    }
    const SubmittedFilePtr job = submit(root);
    QVERIFY(waitForEnd(job));
    QCOMPARE(job->getStatus(), int(SubmitStatus::Finished));
    const QList<testserver::Upload> uploads = acceptedUploads();
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads[0].contentEncoding, compress ? QByteArray("gzip") : QByteArray());
    // Holds for the gzip row as well, so bytesReceived counts the unpacked job, not the bytes on
    // the wire.
    QCOMPARE(uploads[0].bytesReceived, job->getTotalSize());
    QCOMPARE(describe(uploads[0].mainFile), describe(root));
    bool seen = false;
    // Every SubmitFile08 request, not just one, must be chunked, carry the expected encoding and
    // have a DIME content type; seen makes sure at least one was there.
    for (const testserver::JournalEntry &entry : m_server->journal()) {
        if (entry.operation != QStringLiteral("SubmitFile08"))
            continue;
        seen = true;
        QCOMPARE(entry.transferEncoding.toLower(), QByteArray("chunked"));
        QCOMPARE(entry.contentEncoding, compress ? QByteArray("gzip") : QByteArray());
        QVERIFY(entry.contentType.contains("application/dime"));
    }
    QVERIFY(seen);

    // The same job named apart from its folder arrives under that name,
    // with nothing copied on the client.
    const SubmittedFilePtr second = m_point->addJob(root);
    // setJobName reports success; a false return fails the test before anything is sent.
    QVERIFY(second->setJobName(QStringLiteral("Anders genannt")));
    m_point->startSubmit(second.get());
    QVERIFY(waitForEnd(second));
    QCOMPARE(second->getStatus(), int(SubmitStatus::Finished));
    const QList<testserver::Upload> both = acceptedUploads();
    QCOMPARE(both.size(), 2);
    QCOMPARE(both[1].jobName, QStringLiteral("Anders genannt"));
    QCOMPARE(QFileInfo(both[1].mainFile).fileName(), QStringLiteral("Anders genannt"));
    QCOMPARE(describe(both[1].mainFile),
        renamed(describe(root), QStringLiteral("job"), QStringLiteral("Anders genannt")));
    // The work directory still holds only "job", so sending under another name copied nothing on
    // disk.
    QCOMPARE(QDir(m_work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("job") });
}

void TestSubmitThread::cancelledThrottledUploadEndsInError()
{
    QVERIFY(writeFile(path(QStringLiteral("big.bin")), 16 * 1000 * 1000, 3));
    // Slow enough that the 16 MB file is still going out when the job is removed.
    m_server->setFault(testserver::Operation::SubmitFile08, testserver::Fault::throttleRequest(512 * 1024));
    const SubmittedFilePtr job = submit(path(QStringLiteral("big.bin")));
    // Waiting past 256 KiB sent makes the removal land mid-transfer, not before the request
    // starts.
    QTRY_VERIFY_WITH_TIMEOUT(job->getSentSize() > 256 * 1024, 10000);

    QElapsedTimer timer;
    timer.start();
    m_point->removeJob(job.get());
    const qint64 took = timer.elapsed();
    // removeJob has to return within 2 s even though the upload thread is in the middle of
    // sending.
    QVERIFY2(took < 2000, qPrintable(QStringLiteral("cancel took %1 ms").arg(took)));
    QCOMPARE(job->getStatus(), int(SubmitStatus::Error));
    QCOMPARE(m_point->getJobCount(), 0);
    // Removing the job also drops its saved entry.
    QVERIFY(SavedSubmissions::readAll().isEmpty());
    // The request broke off: the server got nothing it could take for a job.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 10000);
    QVERIFY(m_server->uploads().isEmpty());
}

void TestSubmitThread::serverThatReadsAtATrickleFailsTheUpload()
{
    // Under 1 KiB taken in a window of one second fails the transfer, also
    // when the server never stops reading altogether.
    SubmitThread::Timeouts timeouts = SubmitThread::timeouts();
    const SubmitThread::Timeouts before = timeouts;
    // 1 s send window; the scope guard puts the old timeouts back however the test exits.
    timeouts.sendMs = 1000;
    SubmitThread::setTimeouts(timeouts);
    const auto restore = qScopeGuard([&] { SubmitThread::setTimeouts(before); });
    // More than the kernel's socket buffers take in at once.
    QVERIFY(writeFile(path(QStringLiteral("big.bin")), 32 * 1000 * 1000, 5));
    // 300 stays under the 1 KiB floor named above, so the server keeps reading yet the upload must
    // still fail.
    m_server->setFault(testserver::Operation::SubmitFile08, testserver::Fault::throttleRequest(300));
    QElapsedTimer timer;
    timer.start();
    const SubmittedFilePtr job = submit(path(QStringLiteral("big.bin")));
    // Waits up to 6 s, but the check below demands the failure within 5 s of starting.
    QTRY_COMPARE_WITH_TIMEOUT(job->getStatus(), int(SubmitStatus::Error), 6000);
    QVERIFY(job->getSentSize() < job->getTotalSize());
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestSubmitThread::cancelReachesAServerThatStoppedReading()
{
    QVERIFY(writeFile(path(QStringLiteral("big.bin")), 64 * 1000 * 1000, 4));
    // The server stops reading after 1,048,576 bytes and never resumes until released.
    m_server->setFault(testserver::Operation::SubmitFile08, testserver::Fault::stallRequestAfter(1 << 20));
    const SubmittedFilePtr job = submit(path(QStringLiteral("big.bin")));
    // The socket buffers fill, then the upload stands still in a send.
    qint64 last = -1;
    QTRY_VERIFY_WITH_TIMEOUT(job->getSentSize() > 0, 10000);
    // Counts consecutive 100 ms polls with no progress and stops after five, so the upload has
    // stood still for at least half a second; any change resets the count, and last starts at -1
    // so the first poll never counts.
    for (int still = 0; still < 5;) {
        QTest::qWait(100);
        const qint64 now = job->getSentSize();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    // Still submitting, so the cancel below has to reach a thread blocked in a send.
    QVERIFY(m_point->isSubmitting(job.get()));
    QVERIFY(job->getSentSize() < job->getTotalSize());

    QElapsedTimer timer;
    timer.start();
    m_point->removeJob(job.get());
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QStringLiteral("cancel took %1 ms").arg(timer.elapsed())));
    QCOMPARE(job->getStatus(), int(SubmitStatus::Error));
    // Frees the server's stalled handler so its connection can close and the count below can reach
    // zero.
    m_server->releaseHangingCalls();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 10000);
    QVERIFY(acceptedUploads().isEmpty());
}

void TestSubmitThread::droppedConnectionThenRetryFromTheStart()
{
    const QString file = path(QStringLiteral("six.bin"));
    // More than the kernel's socket buffers hold, so the drop comes midway.
    QVERIFY(writeFile(file, 64 * 1000 * 1000, 6));
    m_server->setFault(
        testserver::Operation::SubmitFile08, testserver::Fault::dropRequestAfter(2 << 20).times(1));
    const SubmittedFilePtr job = submit(file, false);
    // The spy on the SubmittedFile* overload must be in place before starting, which is why submit
    // was called with start set to false.
    QSignalSpy settledSpy(job.get(), qOverload<SubmittedFile *>(&SubmittedFile::SubmitFinished));
    m_point->startSubmit(job.get());
    QVERIFY(waitForEnd(job));
    QCOMPARE(job->getStatus(), int(SubmitStatus::Error));
    QVERIFY(acceptedUploads().isEmpty());
    // Bytes went out: settled, never sent again alone; the job keeps its
    // thread and its saved entry for the user's own second try.
    QCOMPARE(settledSpy.count(), 1);
    QVERIFY(job->deliveryNote().contains(QStringLiteral("broke off")));
    QVERIFY(m_point->hasThread(job.get()));
    QCOMPARE(SavedSubmissions::readAll().size(), 1);
    // The saved entry's status may be written after the job's, so it is polled.
    QTRY_COMPARE(SavedSubmissions::readAll().first().status, int(SubmitStatus::Error));

    // Retried from the start: the single upload recorded holds the whole file, not the tail after
    // the drop.
    m_point->startSubmit(job.get());
    QVERIFY(waitForEnd(job));
    QCOMPARE(job->getStatus(), int(SubmitStatus::Finished));
    const QList<testserver::Upload> uploads = acceptedUploads();
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads[0].bytesReceived, job->getTotalSize());
    QCOMPARE(describe(uploads[0].mainFile), describe(file));
    QTRY_VERIFY(SavedSubmissions::readAll().isEmpty());
}

void TestSubmitThread::contentChangingUnderwayAbortsTheTransfer()
{
    const QString file = path(QStringLiteral("shrinks.bin"));
    QVERIFY(writeFile(file, 8 * 1000 * 1000, 8));
    // Throttled so the file is still being read when it is cut short.
    m_server->setFault(testserver::Operation::SubmitFile08, testserver::Fault::throttleRequest(1 << 20));
    const SubmittedFilePtr job = submit(file);
    QTRY_VERIFY_WITH_TIMEOUT(job->getSentSize() > 64 * 1024, 10000);
    // Cuts the 8,000,000-byte file down to 1000 bytes under the running upload.
    QVERIFY(::truncate(QFile::encodeName(file).constData(), 1000) == 0);
    QVERIFY(waitForEnd(job, 20000));
    QCOMPARE(job->getStatus(), int(SubmitStatus::Error));
    QVERIFY2(job->deliveryNote().contains(QStringLiteral("File changed while being sent")),
        qPrintable(job->deliveryNote()));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openConnections(), 0, 10000);
    // Not even a short request that could pass for a whole one.
    QVERIFY(m_server->uploads().isEmpty());

    // Sent again, it goes as the file now is.
    m_server->clearFault(testserver::Operation::SubmitFile08);
    m_point->startSubmit(job.get());
    QVERIFY(waitForEnd(job, 20000));
    QCOMPARE(job->getStatus(), int(SubmitStatus::Finished));
    QCOMPARE(acceptedUploads().size(), 1);
    QCOMPARE(describe(acceptedUploads().first().mainFile), describe(file));
}

void TestSubmitThread::filesChangedSinceAddingAreSentAsTheyAre_data()
{
    // change names the edit made after adding, with an optional "lost " prefix; status is the
    // expected end state, and reason a piece of text the delivery note must hold when it fails.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file grew") << QStringLiteral("grow") << int(SubmitStatus::Finished) << QString();
    QTest::newRow("file shrank") << QStringLiteral("shrink") << int(SubmitStatus::Finished) << QString();
    QTest::newRow("file added to the folder")
        << QStringLiteral("add") << int(SubmitStatus::Finished) << QString();
    QTest::newRow("file removed from the folder")
        << QStringLiteral("remove") << int(SubmitStatus::Finished) << QString();
    QTest::newRow("folder gone") << QStringLiteral("gone") << int(SubmitStatus::Error)
                                 << QStringLiteral("Cannot read");
    // Sent again by the user after the server's answer was lost.
    QTest::newRow("answer lost, then the file grew")
        << QStringLiteral("lost grow") << int(SubmitStatus::Finished) << QString();
    QTest::newRow("answer lost, then a file swapped for one of its size")
        << QStringLiteral("lost swap") << int(SubmitStatus::Finished) << QString();
    QTest::newRow("answer lost, then the folder gone")
        << QStringLiteral("lost gone") << int(SubmitStatus::Error) << QStringLiteral("may be on the server");
}

void TestSubmitThread::filesChangedSinceAddingAreSentAsTheyAre()
{
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(QString, reason);
    const QString root = path(QStringLiteral("job"));
    QVERIFY(writeFile(root + QStringLiteral("/a.bin"), 50000, 1));
    QVERIFY(writeFile(root + QStringLiteral("/b.bin"), 3000, 2));
    const SubmittedFilePtr job = submit(root, false);
    // 53,000 bytes (50,000 + 3,000) when added; the checks below compare against it.
    const qint64 sizeWhenAdded = job->getTotalSize();
    const bool answerLost = change.startsWith(QLatin1String("lost "));
    if (answerLost) {
        // The server takes the whole upload but its reply is lost, once, so the job ends in doubt
        // about delivery.
        m_server->setFault(
            testserver::Operation::SubmitFile08, testserver::Fault::dropReplyAfter(0).times(1));
        m_point->startSubmit(job.get());
        QVERIFY(waitForEnd(job) && job->deliveryNote().contains(QStringLiteral("may have taken it")));
        // Strips the five characters of "lost " so the same edit branches below apply.
        change.remove(0, 5);
    }
    // Totals afterwards: grow 93,000, shrink 3,010, add 60,000, remove 50,000, swap 53,000 (b.bin
    // swapped for the 3000-byte c.bin); any other value deletes the whole folder.
    if (change == QLatin1String("grow"))
        QVERIFY(writeFile(root + QStringLiteral("/a.bin"), 90000, 3));
    else if (change == QLatin1String("shrink"))
        QVERIFY(writeFile(root + QStringLiteral("/a.bin"), 10, 3));
    else if (change == QLatin1String("add"))
        QVERIFY(writeFile(root + QStringLiteral("/new/c.bin"), 7000, 4));
    else if (change == QLatin1String("remove") || change == QLatin1String("swap"))
        QVERIFY(QFile::remove(root + QStringLiteral("/b.bin"))
            && (change == QLatin1String("remove") || writeFile(root + QStringLiteral("/c.bin"), 3000, 5)));
    else
        QVERIFY(QDir(root).removeRecursively());

    m_point->startSubmit(job.get());
    QVERIFY(waitForEnd(job));
    QCOMPARE(job->getStatus(), status);
    if (status == SubmitStatus::Finished) {
        // With a lost answer the server already accepted the first attempt, so the retry makes
        // two.
        QCOMPARE(acceptedUploads().size(), answerLost ? 2 : 1);
        QCOMPARE(describe(acceptedUploads().last().mainFile), describe(root));
        QCOMPARE(acceptedUploads().last().fullSubmitSize, job->getTotalSize());
        // The total is measured again at each start: it differs from the added size in every row
        // except the swap, where it stays at 53,000.
        QCOMPARE(job->getTotalSize() != sizeWhenAdded, change != QLatin1String("swap"));
    } else {
        // Nothing unreadable is announced, and the form can say why.
        QCOMPARE(m_server->uploads().size(), answerLost ? 1 : 0);
        QVERIFY2(job->deliveryNote().contains(reason), qPrintable(job->deliveryNote()));
        QVERIFY(!job->deliveryNote().contains(QStringLiteral("Send it again when you are ready")));
    }
}

void TestSubmitThread::silentServerHitsTheTimeout_data()
{
    // operation is the server call to hang; status is where the job must end once the receive
    // timeout fires.
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("status");
    // The job itself never left: it waits for its connection again.
    QTest::newRow("compression question")
        << int(testserver::Operation::GetCompressClientJobs) << int(SubmitStatus::WaitingConnection);
    QTest::newRow("submission") << int(testserver::Operation::SubmitFile08) << int(SubmitStatus::Error);
}

void TestSubmitThread::silentServerHitsTheTimeout()
{
    QFETCH(int, operation);
    QFETCH(int, status);
    SubmitThread::Timeouts timeouts = SubmitThread::timeouts();
    const SubmitThread::Timeouts saved = timeouts;
    // A 1 s receive window against a server that never answers.
    timeouts.receiveMs = 1000;
    SubmitThread::setTimeouts(timeouts);
    QVERIFY(writeFile(path(QStringLiteral("a.bin")), 100000, 2));
    m_server->setFault(testserver::Operation(operation), testserver::Fault::hang());
    QElapsedTimer timer;
    timer.start();
    const SubmittedFilePtr job = submit(path(QStringLiteral("a.bin")));
    const bool ended = waitForEnd(job, 15000);
    // Restored and the server released before any check, so a failing check cannot leave the short
    // timeout or a hung handler to later tests.
    SubmitThread::setTimeouts(saved);
    m_server->releaseHangingCalls();
    QVERIFY(ended);
    QCOMPARE(job->getStatus(), status);
    // Well under 10 s, so the 1 s receive timeout ended the wait, not some longer one.
    QVERIFY(timer.elapsed() < 10000);
}

void TestSubmitThread::refusalsAndFailures()
{
    QVERIFY(writeFile(path(QStringLiteral("a.bin")), 5000, 2));

    // Refused by the server: settled, so a queued submission is dropped.
    m_server->setFault(testserver::Operation::SubmitFile08, testserver::Fault::senderFault().times(1));
    SubmittedFilePtr job = submit(path(QStringLiteral("a.bin")), false);
    QSignalSpy settled(job.get(), qOverload<SubmittedFile *>(&SubmittedFile::SubmitFinished));
    m_point->startSubmit(job.get());
    QVERIFY(waitForEnd(job));
    QCOMPARE(job->getStatus(), int(SubmitStatus::Error));
    QTRY_COMPARE(settled.count(), 1);

    // No answer to the compression question: nothing is sent.
    m_server->setFault(
        testserver::Operation::GetCompressClientJobs, testserver::Fault::receiverFault().times(1));
    job = submit(path(QStringLiteral("a.bin")));
    QVERIFY(waitForEnd(job));
    QCOMPARE(job->getStatus(), int(SubmitStatus::WaitingConnection));

    // A garbled answer to it is told as such, not as an HTTP status.
    m_server->setFault(testserver::Operation::GetCompressClientJobs,
        testserver::Fault::httpStatus(200, QStringLiteral("<<not a reply at all")).times(1));
    job = submit(path(QStringLiteral("a.bin")));
    QVERIFY(waitForEnd(job));
    QCOMPARE(job->getStatus(), int(SubmitStatus::WaitingConnection));
    QVERIFY2(job->deliveryNote().contains(QStringLiteral("(its reply could not be read)")),
        qPrintable(job->deliveryNote()));

    // Without a host nothing leaves, and the note says so.
    ServerConnection hostless(nullptr, QStringLiteral("user"), QString(), QString(), m_server->port());
    hostless.applySettings();
    SubmitPoint hostlessPoint(&hostless, pointId, flowId, QStringLiteral("Point"));
    const SubmittedFilePtr unsent = hostlessPoint.createJob(path(QStringLiteral("a.bin")));
    m_server->clearJournal();
    hostlessPoint.startSubmit(unsent.get());
    QTRY_VERIFY(!hostlessPoint.isSubmitting(unsent.get()));
    QCOMPARE(unsent->getStatus(), int(SubmitStatus::WaitingConnection));
    QVERIFY2(unsent->deliveryNote().startsWith(QStringLiteral("Nothing of the job was sent")),
        qPrintable(unsent->deliveryNote()));
    // The server saw no operation at all from the hostless point.
    QVERIFY(ServerTest::operations(*m_server).isEmpty());

    // Wrong password: not settled, it may succeed once the password is right.
    ServerConnection wrong(nullptr, QStringLiteral("user"), QStringLiteral("wrong"),
        QStringLiteral("127.0.0.1"), m_server->port());
    wrong.applySettings();
    SubmitPoint point(&wrong, pointId, flowId, QStringLiteral("Point"));
    const SubmittedFilePtr refused = point.createJob(path(QStringLiteral("a.bin")));
    QSignalSpy refusedSettled(refused.get(), qOverload<SubmittedFile *>(&SubmittedFile::SubmitFinished));
    // The two overloads of SubmitFinished are told apart with qOverload; neither may fire for the
    // wrong password.
    QSignalSpy attemptEnded(refused.get(), qOverload<>(&SubmittedFile::SubmitFinished));
    point.startSubmit(refused.get());
    QTRY_VERIFY(!point.isSubmitting(refused.get()));
    // Waiting rather than Error, so the job can go through once the password is right.
    QCOMPARE(refused->getStatus(), int(SubmitStatus::WaitingConnection));
    QCOMPARE(attemptEnded.count(), 0);
    QCOMPARE(refusedSettled.count(), 0);
    QCOMPARE(acceptedUploads().size(), 0);
}

void TestSubmitThread::pointDeletedDuringUploadStopsIt()
{
    QVERIFY(writeFile(path(QStringLiteral("big.bin")), 16 * 1000 * 1000, 3));
    // Throttled so the upload is still running when its point is destroyed.
    m_server->setFault(testserver::Operation::SubmitFile08, testserver::Fault::throttleRequest(512 * 1024));
    const SubmittedFilePtr job = submit(path(QStringLiteral("big.bin")));
    QTRY_VERIFY_WITH_TIMEOUT(job->getSentSize() > 0, 10000);
    QElapsedTimer timer;
    timer.start();
    m_point.reset(); // would abort the process if the thread were deleted running
    // Destroying the point has to stop the running upload within 2 s and leave the job in Error.
    QVERIFY(timer.elapsed() < 2000);
    QCOMPARE(job->getStatus(), int(SubmitStatus::Error));
    QVERIFY(acceptedUploads().isEmpty());
}

VORNEX_TEST_GUILESS_MAIN(TestSubmitThread)
#include "tst_submitthread.moc"
