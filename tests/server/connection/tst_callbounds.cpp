/*
 * Checks that each kind of client call against a HostileServer ends within a time bound, under a
 * peak memory limit and with a given status text, whether the reply trickles, is refused, or is
 * too large, too deep or compressed. It also checks that large well-formed replies from a busy
 * server arrive whole, and that log record messages are cut off by depth and byte size. The
 * helpers in the anonymous namespace build raw reply bytes: SOAP response wrappers, DIME records
 * and gzip bodies. initTestCase sets short timeouts and a 32 MiB record budget, and cleanup puts
 * the short call timeouts back after every test, because several tests replace them.
 */
#include "AcceptThread.h"
#include "FetchedPoints.h"
#include "HostileServer.h"
#include "LogRecord.h"
#include "ServerConnection.h"
#include "ServerProxy.h"
#include "ServerTestSupport.h"
#include "TestEnv.h"
#include "WorkFlags.h"

#include <ombrelH.h>
#include <zlib.h>

#include <QElapsedTimer>
#include <QtTest/QTest>

using Piece = HostileServer::Piece;
using Reply = HostileServer::Reply;

namespace {

// Written out to keep sizes readable: 24 * kMiB is 24 MiB, so the rows can name sizes in MiB.
constexpr qint64 kMiB = 1024 * 1024;
// Whatever one reply holds, the client stays under this.
constexpr qint64 kPeakLimitKiB = 150 * 1024;

// cleanup and hostileReplyEndsInBound both start from these values, so a test that changes them
// cannot leak its limits into the next one.
ServerConnection::CallTimeouts shortTimeouts()
{
    ServerConnection::CallTimeouts timeouts;
    timeouts.shortProbeMs = 300;
    timeouts.longProbeMs = 600;
    timeouts.workerIoMs = 1500;
    timeouts.userIoMs = 1000;
    timeouts.closeMs = 300;
    timeouts.rateWindowMs = 1000;
    return timeouts;
}

// Wraps the inner elements in the operation's response element. For example, "GetStatus" with
// "<res/>" gives "<ombrel:GetStatusResponse><res/></ombrel:GetStatusResponse>".
QByteArray response(const QByteArray &operation, const QByteArray &inner)
{
    return "<ombrel:" + operation + "Response>" + inner + "</ombrel:" + operation + "Response>";
}

// A DIME message whose first record, the envelope, claims `claimed` bytes
// and holds an envelope that never ends.
Reply dimeRecord(quint32 claimed, const Piece &filler)
{
    // The envelope type URI is 41 bytes long, so after padding to a multiple of four it takes 44
    // bytes.
    const QByteArray type = "http://schemas.xmlsoap.org/soap/envelope/";
    // The twelve header bytes: the type length goes in bytes 6–7 and the claimed data length in
    // bytes 8–11, both high byte first. The id length in bytes 4–5 stays zero.
    QByteArray header(12, '\0');
    header[0] = char(0x08 | 0x04 | 0x02);
    header[1] = char(0x20);
    header[6] = char(type.size() >> 8);
    header[7] = char(type.size() & 0xff);
    // Writes `claimed` big-endian into bytes 8–11; for example, 0xfffffff0 becomes ff ff ff f0.
    for (int i = 0; i < 4; ++i)
        header[8 + i] = char((claimed >> (24 - 8 * i)) & 0xff);
    QByteArray paddedType = type;
    // Pads with (4 - 41 % 4) % 4 = 3 zero bytes, so the envelope data starts on a four-byte
    // boundary.
    paddedType.append((4 - type.size() % 4) % 4, '\0');
    const Reply envelope = HostileServer::envelope("<ombrel:DownloadFile08Response><inSubmitData>");
    Reply reply;
    reply.pieces.append({ "HTTP/1.1 200 OK\r\nContent-Type: application/dime\r\nConnection: close\r\n\r\n"
        + header + paddedType });
    // The envelope's opening, without its HTTP head.
    reply.pieces.append(envelope.pieces.at(1));
    // The filler follows the open inSubmitData element and nothing ever closes it, so only the
    // claimed length and the byte limits can end the read.
    reply.pieces.append(filler);
    return reply;
}

// One DIME record: version 1, the given flags and type format.
QByteArray dimeHeader(
    char flags, char typeFormat, const QByteArray &id, const QByteArray &type, quint32 length)
{
    // Same layout as in dimeRecord, but here the flags, the type format and the id are supplied by
    // the caller.
    QByteArray header(12, '\0');
    header[0] = char(0x08 | flags);
    header[1] = typeFormat;
    header[4] = char(id.size() >> 8);
    header[5] = char(id.size() & 0xff);
    header[6] = char(type.size() >> 8);
    header[7] = char(type.size() & 0xff);
    for (int i = 0; i < 4; ++i)
        header[8 + i] = char((length >> (24 - 8 * i)) & 0xff);
    // Pads each field to a multiple of four: "package" (7 bytes) becomes 8, and an empty id stays
    // empty.
    const auto padded = [](QByteArray field) { return field.append((4 - field.size() % 4) % 4, '\0'); };
    return header + padded(id) + padded(type);
}

// A download whose envelope (over the rate floor by itself) and attachment
// header come at once, and whose attachment then trickles.
Reply trickledAttachment()
{
    // The 2048 spaces make the envelope alone larger than the rate floor, so the slow rate can
    // only be counted from the attachment on.
    const Reply envelope = HostileServer::envelope("<ombrel:DownloadFile08Response>" + QByteArray(2048, ' ')
        + "<inSubmitData href=\"package\"/></ombrel:DownloadFile08Response>");
    // Joins the envelope's opening and closing pieces without the HTTP head, so the whole envelope
    // fits in one DIME record.
    QByteArray xml = envelope.pieces.at(1).bytes + envelope.pieces.at(3).bytes;
    // Padded with spaces, which XML ignores, so that the length in the record header equals the
    // padded data that follows it.
    xml.append((4 - xml.size() % 4) % 4, ' ');
    const quint32 size = 100000;
    Reply reply;
    // The envelope record declares its exact padded length. The attachment record declares 100,000
    // bytes, and only its header is sent in this first piece.
    reply.pieces.append({ "HTTP/1.1 200 OK\r\nContent-Type: application/dime\r\nConnection: close\r\n\r\n"
        + dimeHeader(0x04, 0x20, "", "http://schemas.xmlsoap.org/soap/envelope/", quint32(xml.size())) + xml
        + dimeHeader(0x02, 0x10, "package", "application/octet-stream", size) });
    // A well-formed package: one file of the attachment's remaining bytes.
    QByteArray package("VXFS\0\1\0\0\2\0\0\0\5a.bin", 18);
    // The 18-byte package head and the 8-byte length field come out of the 100,000, so 99,974
    // bytes of content fill the attachment exactly.
    const quint64 content = size - quint64(package.size()) - 8;
    for (int i = 0; i < 8; ++i)
        package += char((content >> (56 - 8 * i)) & 0xff);
    package += QByteArray(int(content), 'p');
    // This is the only piece sent after the record headers, so its whole rate is what the rate
    // floor is measured against.
    reply.pieces.append({ package, 1, 20 });
    return reply;
}

// A gzip body of `size` bytes of the envelope made from before, filler and
// after: a few hundred KiB on the wire.
QByteArray gzipped(const QByteArray &before, qint64 size, const QByteArray &after)
{
    // Builds the whole plain body in memory once, in the test process, before the peak counter is
    // reset.
    QByteArray plain = before + QByteArray(int(size), 'x') + after;
    // qCompress puts a four-byte big-endian length in front of the zlib stream, so mid(4) leaves
    // only the zlib stream.
    const QByteArray zlib = qCompress(plain, 9).mid(4);
    const quint32 crc
        = quint32(crc32(0, reinterpret_cast<const Bytef *>(plain.constData()), uInt(plain.size())));
    const quint32 length = quint32(plain.size());
    // Drops the uncompressed copy, which can be 256 MiB, before the gzip body is assembled.
    plain.clear();
    // A fixed ten-byte gzip member header with the deflate method and no optional fields.
    QByteArray gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    // Strips zlib's two-byte header and four-byte Adler-32 trailer, leaving the raw deflate data
    // that gzip wraps.
    gzip += zlib.mid(2, zlib.size() - 6);
    // The gzip trailer: the CRC and then the uncompressed length, each as four bytes with the low
    // byte first.
    for (const quint32 value : { crc, length }) {
        for (int i = 0; i < 4; ++i)
            gzip += char((value >> (8 * i)) & 0xff);
    }
    return gzip;
}

} // namespace

// Each slot builds its own HostileServer and ServerProxy, so only the static timeouts and the
// record budget carry over from one test to the next.
class TestCallBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void hostileReplyEndsInBound_data();
    void hostileReplyEndsInBound();
    void realUserCallLimitHoldsAgainstTrickle();
    void busyServerRepliesComeInWhole();
    void logRecordsAreBounded_data();
    void logRecordsAreBounded();
};

void TestCallBounds::initTestCase()
{
    // The 32 MiB budget set next stays far below kPeakLimitKiB, so a reply refused at its budget
    // still leaves room under the peak check.
    ServerTest::useShortTimeouts();
    // Records a reply may hold: what they cost, within the peak limit.
    CallBounds::setRecordBudget(32 * kMiB);
}

void TestCallBounds::cleanup()
{
    // hostileReplyEndsInBound, realUserCallLimitHoldsAgainstTrickle and
    // busyServerRepliesComeInWhole all install their own timeouts.
    ServerConnection::setCallTimeouts(shortTimeouts());
}

// Selects which client call the switch in hostileReplyEndsInBound makes. Probe and Download are
// made without connecting first.
enum class Call { Probe, Login, Fetch, Ping, PingTls, Download };
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(Reply)

void TestCallBounds::hostileReplyEndsInBound_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<QString>("status");

    // Expected prefixes of the status text. The "too large" text is also compared literally to
    // choose timeouts and to check the online state, so it must match the client's text exactly.
    const QString late = QStringLiteral("The server did not answer in time");
    const QString large = QStringLiteral("The server's answer was too large");
    // At 20 bytes per second, even a reply of a few hundred bytes takes longer than every bound in
    // these rows.
    Reply trickle = HostileServer::envelope(response("CheckConnect", "<param-1>1</param-1>"));
    trickle.bytesPerSecond = 20;
    // The bounds leave a loaded machine time to schedule the call's end;
    // each reply would take 15 s and more at this rate. Two probes of
    // 300 ms and two of 600 ms.
    QTest::newRow("trickle, probe") << Call::Probe << "CheckConnect" << trickle << 4000 << late;
    // The same slow GetStatus reply serves both the log-in row and the ping row, since both calls
    // ask for GetStatus.
    Reply status = HostileServer::envelope(response("GetStatus", "<res><mStatus>R</mStatus></res>"));
    status.bytesPerSecond = 20;
    QTest::newRow("trickle, log-in") << Call::Login << "GetStatus" << status << 3500 << late;
    QTest::newRow("trickle, ping") << Call::Ping << "GetStatus" << status << 3000 << late;
    // Inside one TLS record the receive hook is not reached again: the
    // watchdog ends the call (the toolkit's whole-second transfer limit
    // alone would take up to a second more).
    QTest::newRow("trickle over TLS, ping") << Call::PingTls << "GetStatus" << status << 1500 << late;
    Reply flows
        = HostileServer::envelope(response("GetFlowList07", "<flowList><flowId>F</flowId></flowList>"));
    flows.bytesPerSecond = 20;
    QTest::newRow("trickle, fetch") << Call::Fetch << "GetFlowList07" << flows << 3500 << late;
    Reply download = HostileServer::envelope(response("DownloadFile08", "<inSubmitData>QUFB</inSubmitData>"));
    download.bytesPerSecond = 20;
    // Under 1 KiB in a window of one second: over within two windows.
    QTest::newRow("trickle, download") << Call::Download << "DownloadFile08" << download << 3500
                                       << QStringLiteral("The transfer was too slow");

    // Counted from the attachment's start: one window at the floor's rate.
    QTest::newRow("trickled attachment") << Call::Download << "DownloadFile08" << trickledAttachment() << 5000
                                         << QStringLiteral("The transfer was too slow");

    // An empty 401 reply; the row expects the log-in failure text and not a timeout, within one
    // second.
    Reply refused;
    refused.pieces.append({ "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" });
    QTest::newRow("401 on a fetch") << Call::Fetch << "GetCheckPoints07" << refused << 1000
                                    << ServerConnection::loginFailedText();

    // 1 MiB repeated 1024 times makes 1 GiB of server name, far above kPeakLimitKiB, so passing
    // requires refusing it while it streams in.
    const Piece gigabyte { QByteArray(kMiB, 'x'), 1024 };
    QTest::newRow("1 GB server name")
        << Call::Login << "GetStatus"
        << HostileServer::envelope("<ombrel:GetStatusResponse><res><mServerName>", gigabyte,
               "</mServerName></res></ombrel:GetStatusResponse>")
        << 10000 << large;
    // The oversized text sits in a SOAP fault and not in a response, so the fault path must be
    // bounded too.
    QTest::newRow("512 MB fault string")
        << Call::Fetch << "GetFlowList07"
        << HostileServer::envelope("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>",
               { QByteArray(kMiB, 'f'), 512 }, "</faultstring></SOAP-ENV:Fault>")
        << 10000 << large;
    const Reply envelope = HostileServer::envelope("<ombrel:GetStatusResponse><res><mServerName>");
    Reply bomb;
    // Decompressed, the body is over 256 MiB; with a 150 MiB peak limit, the client cannot inflate
    // it whole before refusing it.
    bomb.pieces.append({ "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Encoding: gzip\r\n"
                         "Connection: close\r\n\r\n"
        + gzipped(
            envelope.pieces.at(1).bytes, 256 * kMiB, "</mServerName></res></ombrel:GetStatusResponse>") });
    QTest::newRow("gzip of a 256 MB server name") << Call::Login << "GetStatus" << bomb << 10000 << large;

    {
        // 16 MB of empty jobs: within the byte limit, not the tag limit.
        QList<Piece> body;
        const Reply head
            = HostileServer::envelope("<ombrel:GetCheckPoints07Response><checkPoints><flowId>F</flowId>");
        body.append(head.pieces.at(1));
        // Six checkpoints of 99,000 jobs give 594,000 jobInfo elements. At 27 bytes each that is
        // about 16 MB, inside the byte limit but over the count of tags.
        for (int i = 0; i < 6; ++i) {
            body.append({ "<checkPoints><cpId>C</cpId>" });
            body.append({ "<cpJobs><jobInfo/></cpJobs>", 99000 });
            body.append({ "</checkPoints>" });
        }
        body.append(
            { QByteArray("</checkPoints></ombrel:GetCheckPoints07Response>") + head.pieces.at(3).bytes });
        QTest::newRow("600,000 jobs")
            << Call::Fetch << "GetCheckPoints07" << HostileServer::http(body) << 10000 << large;
    }
    {
        // 1.8 million empty connections of one job: 25 MB unzipped, a few
        // KB on the wire.
        const Reply head = HostileServer::envelope(
            "<ombrel:GetCheckPoints07Response><checkPoints><flowId>F</flowId><checkPoints><cpJobs>");
        // Each job holds 90,000 empty connections of 14 bytes, 1.26 MB; twenty of them give 1.8
        // million connections and about 25 MB once inflated.
        const QByteArray job = "<jobInfo>" + QByteArray("<connections/>").repeated(90000) + "</jobInfo>";
        Reply jobs;
        jobs.pieces.append({ "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Encoding: gzip\r\n"
                             "Connection: close\r\n\r\n"
            + gzipped(head.pieces.at(1).bytes, 0,
                job.repeated(20) + "</cpJobs></checkPoints></checkPoints></ombrel:GetCheckPoints07Response>"
                    + head.pieces.at(3).bytes) });
        QTest::newRow("gzip of 1.8 million connections of one job")
            << Call::Fetch << "GetCheckPoints07" << jobs << 10000 << large;
    }
    {
        // Records of 60 KiB messages each, 180 MB on the wire: refused at
        // the record budget, and what waits to be converted meanwhile is
        // bounded by its size, not only by its count of records.
        const QByteArray record = "<logs><timeStamp>2026-01-01T00:00:00.000Z</timeStamp><message>&lt;m&gt;"
            + QByteArray(60000, 'x') + "&lt;/m&gt;</message></logs>";
        QTest::newRow("log records of 60 KiB messages")
            << Call::Fetch << "GetLogData07"
            << HostileServer::envelope(
                   "<ombrel:GetLogData07Response>", { record, 3000 }, "</ombrel:GetLogData07Response>")
            << 10000 << large;
    }
    // 1 MiB of base64 'Q' repeated 800 times, inline in the envelope and not as an attachment.
    const Piece base64 { QByteArray(kMiB, 'Q'), 800 };
    QTest::newRow("800 MB inline payload")
        << Call::Download << "DownloadFile08"
        << HostileServer::envelope("<ombrel:DownloadFile08Response><inSubmitData>", base64,
               "</inSubmitData></ombrel:DownloadFile08Response>")
        << 10000 << large;
    // The envelope record claims 0xfffffff0 bytes, and then 800 MiB of filler follows, so trusting
    // the claimed length would read far past the limits.
    QTest::newRow("DIME envelope record of 4 GB")
        << Call::Download << "DownloadFile08" << dimeRecord(0xfffffff0u, base64) << 10000 << large;
}

void TestCallBounds::hostileReplyEndsInBound()
{
    QFETCH(Call, call);
    QFETCH(QString, operation);
    QFETCH(Reply, reply);
    QFETCH(int, boundMs);
    QFETCH(QString, status);

    ServerConnection::CallTimeouts timeouts = shortTimeouts();
    // Only the "too large" rows move the I/O limits up to 2 s under the bound, for example 8000 ms
    // for a 10,000 ms bound, so that a timeout cannot pass as a size refusal.
    if (status == QLatin1String("The server's answer was too large")) {
        // The size limit is on trial: on a loaded machine the time limit
        // must not come first.
        timeouts.workerIoMs = boundMs - 2000;
        timeouts.userIoMs = boundMs - 2000;
    }
    // Windows long enough to tell one from two.
    if (QByteArray(QTest::currentDataTag()) == "trickled attachment")
        timeouts.rateWindowMs = 3000;
    ServerConnection::setCallTimeouts(timeouts);
    HostileServer server;
    if (call == Call::PingTls)
        QVERIFY(server.useTls(TestEnv::binDir() + QStringLiteral("/ssl_testserver")));
    QVERIFY(server.start());
    ServerProxy proxy;
    ServerConnection *connection = ServerTest::addConnection(proxy, server.port());
    // A probe is itself connectToServer, and a download runs on its own AcceptThread, so neither
    // is connected beforehand.
    if (call != Call::Probe && call != Call::Download)
        QVERIFY(connection->connectToServer());
    // Only the TLS row may run over TLS, so a plain row cannot pass through the TLS path by
    // mistake, or the other way round.
    QCOMPARE(connection->isSecure(), call == Call::PingTls);
    server.setReply(operation, reply);

    // Reset after the server and connection are set up, so the peak counts only the call under
    // test.
    TestEnv::resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    bool ok = true;
    QString outcome;
    switch (call) {
    case Call::Probe:
        ok = connection->connectToServer();
        outcome = connection->statusText();
        break;
    case Call::Login:
        connection->login();
        ok = connection->isOnline();
        outcome = connection->statusText();
        break;
    case Call::Fetch: {
        QStringList ids;
        QList<FetchedCheckPointFlow> points;
        LogBatch logs;
        // Success means a fetch returned true, or getLogData returned a non-empty result; every
        // row expects failure.
        ok = operation == QLatin1String("GetCheckPoints07") ? connection->getCheckPoints(ids, true, points)
            : operation == QLatin1String("GetLogData07")    ? !connection->getLogData(&logs).isEmpty()
                                                            : connection->getFlowList(ids);
        outcome = connection->statusText();
        break;
    }
    case Call::Ping:
    case Call::PingTls:
        ok = connection->ping();
        outcome = connection->statusText();
        break;
    case Call::Download: {
        // Downloads go to the server endpoint on their own thread. Waiting up to the bound plus 5
        // s turns a hung thread into a failed check instead of a stalled suite.
        AcceptThread download(nullptr, server.endpoint(), "user", "", false);
        download.setJobParams(QStringLiteral("F"), QStringLiteral("C"), QStringLiteral("J"), 0);
        download.start();
        QVERIFY(download.wait(boundMs + 5000));
        ok = !download.getResultPath().isEmpty();
        outcome = ServerConnection::failureText(download.lastError(), download.breach());
        break;
    }
    }
    // Timing and peak are read right after the call, before any check, so the checks do not count
    // toward them.
    const qint64 elapsed = clock.elapsed();
    const qint64 peak = TestEnv::peakMemoryKiB();
    qInfo("%s: %lld ms, peak %lld MB, \"%s\"", QTest::currentDataTag(), elapsed, peak / 1024,
        qPrintable(outcome));
    QVERIFY(!ok);
    QVERIFY2(elapsed < boundMs, qPrintable(QString::number(elapsed)));
    // The peak check only holds when the measurement counts this process alone.
    if (TestEnv::peakMemoryIsTheProgramsOwn)
        QVERIFY2(peak > 0 && peak < kPeakLimitKiB, qPrintable(QString::number(peak)));
    // A data fetch names the kind of data its failure is about.
    QVERIFY2(outcome.startsWith(status), qPrintable(outcome));
    // A reply over a limit does not take the connection offline; a fetch
    // is made online.
    const bool tooLarge = status == QLatin1String("The server's answer was too large");
    // A download went through AcceptThread and not through the connection, so its online state is
    // not checked.
    if (call == Call::Fetch && tooLarge)
        QVERIFY(connection->isOnline());
    else if (call != Call::Download)
        QVERIFY(!connection->isOnline());
}

void TestCallBounds::realUserCallLimitHoldsAgainstTrickle()
{
    // The limits as shipped: a ping ends within its 10 seconds.
    ServerConnection::setCallTimeouts(ServerConnection::CallTimeouts());
    HostileServer server;
    QVERIFY(server.start());
    ServerProxy proxy;
    ServerConnection *connection = ServerTest::addConnection(proxy, server.port());
    QVERIFY(connection->connectToServer());
    Reply trickle = HostileServer::envelope(response("GetStatus", "<res><mStatus>R</mStatus></res>"));
    // 10 bytes per second keeps the reply unfinished well past ten seconds.
    trickle.bytesPerSecond = 10;
    server.setReply(QStringLiteral("GetStatus"), trickle);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!connection->ping());
    // The window from 9.5 s to 11 s shows that the call ran to its user limit and did not end
    // earlier by some other limit.
    QVERIFY(clock.elapsed() >= 9500);
    QVERIFY(clock.elapsed() < 11000);
}

void TestCallBounds::busyServerRepliesComeInWhole()
{
    // The limits as shipped, with a short time where nothing is slow.
    ServerConnection::CallTimeouts timeouts = ServerConnection::CallTimeouts();
    // Only the long probe is shortened; the transfer limits stay as shipped, so the large replies
    // below must pass at the real limits.
    timeouts.longProbeMs = 1000;
    ServerConnection::setCallTimeouts(timeouts);
    // The shipped record budget, not the 32 MiB test value, must admit these replies.
    CallBounds::setRecordBudget(CallBounds::kRecordBudget);
    HostileServer server;
    QVERIFY(server.start());
    ServerProxy proxy;
    ServerConnection *connection = ServerTest::addConnection(proxy, server.port());
    QVERIFY(connection->connectToServer());

    // As real servers write them too: empty numbers, children in a
    // namespace of their own.
    const QByteArray record
        = "<logs><recId/><timeStamp>2026-01-01T00:00:00.000Z</timeStamp><module>M</module>"
          "<message>&lt;LogRecord&gt;&lt;Text&gt;Job done&lt;/Text&gt;&lt;/LogRecord&gt;"
          "</message><type>Info</type></logs>";
    // The first record is in a namespace of its own and carries the latest time stamp; 200,000
    // plain records follow it.
    const Reply logs = HostileServer::envelope("<ombrel:GetLogData07Response><o:logs xmlns:o=\"urn:o\">"
                                               "<o:timeStamp>2026-01-02T00:00:00.000Z</o:timeStamp></o:logs>",
        { record, 200000 }, "</ombrel:GetLogData07Response>");
    server.setReply(QStringLiteral("GetLogData07"), logs);
    // 20,000 progress records of the same kind, for getProgressData.
    server.setReply(QStringLiteral("GetProgressData"),
        HostileServer::envelope("<ombrel:GetProgressDataResponse>",
            { "<logs><jobName>J</jobName><state>Waiting</state></logs>", 20000 },
            "</ombrel:GetProgressDataResponse>"));
    QByteArray checkPoints = "<ombrel:GetCheckPoints07Response><checkPoints>";
    for (int c = 0; c < 200; ++c) {
        // The empty cpJobsCount must not end or fail the parse.
        checkPoints += "<checkPoints><cpJobsCount/>";
        for (int j = 0; j < 100; ++j)
            checkPoints += "<cpJobs><jobId>" + QByteArray::number(c * 100 + j)
                + "</jobId><jobInfo><jobName>job.pdf</jobName><jobSize/>"
                  "<jobRequiredMetadata><mtfLabel>L</mtfLabel></jobRequiredMetadata></jobInfo></cpJobs>";
        // cpId comes after the jobs and under another prefix, so the client must match by local
        // name and accept any order.
        checkPoints += "<x:cpId xmlns:x=\"urn:x\">C" + QByteArray::number(c) + "</x:cpId></checkPoints>";
    }
    // flowId comes last, after all 200 checkpoints, so the flow's id is known only once the whole
    // reply has been read.
    checkPoints += "<flowId>F</flowId></checkPoints></ombrel:GetCheckPoints07Response>";
    server.setReply(QStringLiteral("GetCheckPoints07"), HostileServer::envelope(checkPoints));

    TestEnv::resetPeakMemory();
    LogBatch batch;
    QVERIFY(!connection->getLogData(&batch).isEmpty());
    qInfo("200,000 log records: peak %lld MB", TestEnv::peakMemoryKiB() / 1024);
    QCOMPARE(batch.size(), 200000);
    // The empty recId reads as 0, not as an error.
    QCOMPARE(batch.last().recordId, 0);
    QCOMPARE(batch.last().message, QStringLiteral("Job done"));
    // The last log time follows the namespaced first record (2 January), not the 200,000 later
    // records stamped 1 January.
    QCOMPARE(connection->lastLogTime(), QDateTime(QDate(2026, 1, 2), QTime(0, 0), Qt::UTC));
    // Cleared so that the batch check after the over-budget fetch starts from an empty batch.
    batch.clear();

    ProgressList progress;
    QVERIFY(connection->getProgressData(10, &progress));
    QCOMPARE(progress.size(), 20000);
    QCOMPARE(progress.last().state, QStringLiteral("Waiting"));

    QList<FetchedCheckPointFlow> flows;
    QVERIFY(connection->getCheckPoints({ QStringLiteral("F") }, true, flows));
    QCOMPARE(flows.size(), 1);
    QCOMPARE(flows.first().flowId, QStringLiteral("F"));
    QCOMPARE(flows.first().checkPoints.size(), 200);
    int jobs = 0;
    for (const FetchedCheckPoint &checkPoint : flows.first().checkPoints)
        jobs += int(checkPoint.jobs.size());
    QCOMPARE(jobs, 20000);
    const FetchedCheckPoint &last = flows.first().checkPoints.last();
    QCOMPARE(last.id, QStringLiteral("C199"));
    QCOMPARE(last.jobs.value(QStringLiteral("19999")).requiredMetadata.first().key,
        QStringLiteral("127.0.0.1:%1:F:C199:0").arg(server.port()));
    // Alike jobs share their field list, each checkpoint with its own keys.
    QCOMPARE(flows.first().checkPoints.first().jobs.value(QStringLiteral("0")).requiredMetadata.first().key,
        QStringLiteral("127.0.0.1:%1:F:C0:0").arg(server.port()));
    QVERIFY(connection->isOnline());
    QVERIFY(connection->fetchFailure(UpdateFlags::Messages).isEmpty());

    // A log reply over the budget is told, and the next fetch starts after
    // it instead of asking for it again.
    CallBounds::setRecordBudget(64 * 1024);
    server.setReply(QStringLiteral("GetLogData07"),
        HostileServer::envelope("<ombrel:GetLogData07Response><logs><timeStamp>2026-01-03T00:00:00.000Z"
                                "</timeStamp></logs>",
            { record, 1000 }, "</ombrel:GetLogData07Response>"));
    QVERIFY(connection->getLogData(&batch).isEmpty());
    QVERIFY(batch.isEmpty());
    // Even though nothing was delivered, the leading record's 3 January time is taken, so the next
    // fetch starts after the refused reply.
    QCOMPARE(connection->lastLogTime(), QDateTime(QDate(2026, 1, 3), QTime(0, 0), Qt::UTC));
    QCOMPARE(connection->fetchFailure(UpdateFlags::Messages),
        QStringLiteral("The server's answer was too large: log messages"));
    QVERIFY(connection->isOnline());
    // Restores the value initTestCase set, for the tests that follow.
    CallBounds::setRecordBudget(32 * kMiB);
}

void TestCallBounds::logRecordsAreBounded_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("message");

    const QString unreadable = LogRecord::unreadableText();
    // "%1" in the Text is filled from the Arg, giving "Job a.pdf done".
    QTest::newRow("plain") << QByteArray("<LogRecord><Text>Job %1 done</Text><Arg>a.pdf</Arg></LogRecord>")
                           << QStringLiteral("Job a.pdf done");
    // 64 levels of nesting are read and 65 are not, which fixes the depth limit exactly between
    // them.
    QTest::newRow("64 levels") << QByteArray("<a>").repeated(64) + "x" + QByteArray("</a>").repeated(64)
                               << QStringLiteral("x");
    QTest::newRow("65 levels") << QByteArray("<a>").repeated(65) + "x" + QByteArray("</a>").repeated(65)
                               << unreadable;
    QTest::newRow("40,000 levels") << QByteArray("<a>").repeated(40000) + QByteArray("</a>").repeated(40000)
                                   << unreadable;
    QTest::newRow("over 64 KiB") << "<LogRecord><Text>" + QByteArray(64 * 1024, 'y') + "</Text></LogRecord>"
                                 << unreadable;
    // 21,843 three-byte euro signs plus the 7 bytes of tags make exactly 65,536 bytes, the largest
    // size admitted.
    QTest::newRow("64 KiB in UTF-8") << "<m>" + QString(21843, QChar(0x20AC)).toUtf8() + "</m>"
                                     << QString(21843, QChar(0x20AC));
    // 33,000 two-byte characters plus the tags make 66,007 bytes, although only 33,000 characters,
    // so the limit is on bytes.
    QTest::newRow("over 64 KiB in UTF-8")
        << "<m>" + QString(33000, QChar(0xE4)).toUtf8() + "</m>" << unreadable;
}

void TestCallBounds::logRecordsAreBounded()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, message);

    HostileServer server;
    QVERIFY(server.start());
    ServerProxy proxy;
    ServerConnection *connection = ServerTest::addConnection(proxy, server.port());
    QByteArray escaped = record;
    // '&' is escaped first, so the ampersands of the entities added next are not escaped a second
    // time.
    escaped.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    // A first record with no message; of the two records, only the one carrying the message is
    // expected in the batch.
    const QByteArray first = "<logs><recId>1</recId><timeStamp>2026-01-01T00:00:00.000Z</timeStamp></logs>";
    server.setReply(QStringLiteral("GetLogData07"),
        HostileServer::envelope(response("GetLogData07",
            first + "<logs><recId>2</recId><timeStamp>2026-01-01T00:00:00.000Z</timeStamp><message>" + escaped
                + "</message></logs>")));

    LogBatch batch;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!connection->getLogData(&batch).isEmpty());
    // Even 40,000 levels must be turned away in under a second.
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(batch.size(), 1);
    QCOMPARE(batch.first().message, message);
}

VORNEX_TEST_GUILESS_MAIN(TestCallBounds)
#include "tst_callbounds.moc"
