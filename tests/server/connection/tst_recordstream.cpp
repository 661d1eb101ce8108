// The bulk replies as other servers may write them, read record by record
// (RecordStream) and whole (the generated stubs), from hand-written replies.
#include "CallBounds.h"
#include "HostileServer.h"
#include "LogRecord.h"
#include "RecordStream.h"
#include "ServerConnection.h"
#include "ServerProxy.h"
#include "ServerTestSupport.h"
#include "TestEnv.h"
#include "WideText.h"
#include "WireClient.h"
#include "WorkFlags.h"

#include <ombrelH.h>
#include <zlib.h>

#include <sstream>

#include <QRegularExpression>

#include <QtTest/QTest>

namespace {

// How field text is spelled: entity-escaped, inside a CDATA section, or as one numeric character
// reference per character.
enum class Text { Escaped, Cdata, CharRefs };
// Length sends a Content-Length header. Chunked uses chunked transfer coding. Gzip compresses the
// body and sends a Content-Length. GzipChunked compresses the body and then chunks it.
enum class Framing { Length, Chunked, Gzip, GzipChunked };

// How one reply is written; patterns take the element name as %1 and
// its content as %2.
struct Variation
{
    // Used as the data row's name.
    const char *name;
    const char *envelope = nullptr; // %1: the Body's content
    const char *response = "<ombrel:%1Response>%2</ombrel:%1Response>"; // %1: the operation
    const char *element = "<%1>%2</%1>"; // records, their parts and numbers
    const char *field = "<%1>%2</%1>"; // text
    const char *empty = "<%1/>"; // text without a value
    const char *between = ""; // inside and between records
    Text text = Text::Escaped;
    Framing framing = Framing::Length;
    // Selects the content type in http() and the fault layout in fault().
    bool soap12 = false;
    int bytesPerSecond = 0; // 0: at once
};

// The default envelope, used when a row gives none. It declares the xsi and xsd prefixes that the
// "xsi:type and nil" row relies on, and the ombrel prefix used by the default response pattern.
const char kEnvelope11[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
                           " xmlns:ombrel=\"http://tempuri.org/ombrel.xsd\"><SOAP-ENV:Body>%1"
                           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
// Rows using this envelope also set soap12, so the content type and fault layout match it.
const char kEnvelope12[] = "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\""
                           " xmlns:ombrel=\"http://tempuri.org/ombrel.xsd\"><env:Body>%1"
                           "</env:Body></env:Envelope>";
// Declares no ombrel prefix, so it suits only a response pattern that declares its own namespace.
const char kEnvelopeBare[]
    = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<SOAP-ENV:Body>%1</SOAP-ENV:Body></SOAP-ENV:Envelope>";
// Filler from a foreign namespace, carrying a foreign attribute, placed where the reader has to
// skip it.
const char kForeign[] = "<x:note xmlns:x=\"urn:x\" x:type=\"t\"><x:in>n</x:in></x:note>";
// Elements nobody reads, with an id or a link.
const char kUnread[]
    = "<debug id=\"trace-17\"><page id=\"p2\"/></debug><link href=\"http://example.com/status\"/>";

// Rows are positional: name, envelope, response, element, field, empty, between, text, framing,
// soap12, bytesPerSecond. A nullptr pattern makes Writer fall back to its default, so each row
// changes only the spelling it names. The last row sends at 20000 bytes per second, so the reply
// arrives spread over time rather than at once.
const Variation kVariations[] = {
    { "plain" },
    { "namespaces on the body",
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body"
        " xmlns:ombrel=\"http://tempuri.org/ombrel.xsd\">%1</s:Body></s:Envelope>" },
    { "namespace on the response", kEnvelopeBare,
        "<r:%1Response xmlns:r=\"http://tempuri.org/ombrel.xsd\">%2</r:%1Response>" },
    { "default namespace", nullptr, "<%1Response xmlns=\"http://tempuri.org/ombrel.xsd\">%2</%1Response>" },
    { "prefixed children", nullptr, nullptr, "<o:%1 xmlns:o=\"urn:o\">%2</o:%1>",
        "<o:%1 xmlns:o=\"urn:o\">%2</o:%1>", "<o:%1 xmlns:o=\"urn:o\"/>" },
    { "children in the service's namespace", nullptr, nullptr, "<ombrel:%1>%2</ombrel:%1>",
        "<ombrel:%1>%2</ombrel:%1>" },
    { "children in a default namespace", nullptr, nullptr, "<%1 xmlns=\"urn:o\">%2</%1>" },
    { "foreign type and mustUnderstand attributes", nullptr, nullptr,
        "<%1 xmlns:x=\"urn:x\" x:type=\"x:t\" x:mustUnderstand=\"1\">%2</%1>",
        "<%1 xmlns:x=\"urn:x\" x:type=\"x:t\">%2</%1>" },
    { "unknown elements in a namespace of their own", nullptr,
        "<ombrel:%1Response>%2</ombrel:%1Response><x:after xmlns:x=\"urn:x\"><x:in/></x:after>", nullptr,
        nullptr, nullptr, kForeign },
    { "unknown elements without a prefix", nullptr,
        "<ombrel:%1Response>%2<tail/></ombrel:%1Response><after><in>1</in></after>", nullptr, nullptr,
        nullptr, "<note a=\"1\"><in>n</in><logs/></note>" },
    { "whitespace, comments and processing instructions",
        "<?xml version=\"1.0\"?>\n<!-- c -->\n<?pi x?>\n<SOAP-ENV:Envelope"
        " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"\n\t"
        " xmlns:ombrel=\"http://tempuri.org/ombrel.xsd\" >\n <!-- c -->\n <SOAP-ENV:Body >\n%1\n"
        " </SOAP-ENV:Body>\n</SOAP-ENV:Envelope >\n<!-- end -->\n",
        "\n<ombrel:%1Response\n>\n%2\n</ombrel:%1Response >\n", "<%1\n\t>%2</%1 >", "<%1\n>%2</%1\n>",
        "<%1 />", "\n <!-- between --> <?pi y?>\n" },
    { "CDATA", nullptr, nullptr, nullptr, nullptr, nullptr, "", Text::Cdata },
    { "character references", nullptr, nullptr, nullptr, nullptr, nullptr, "", Text::CharRefs },
    { "xsi:type and nil", nullptr, nullptr, nullptr, "<%1 xsi:type=\"xsd:string\">%2</%1>",
        "<%1 xsi:nil=\"true\"/>" },
    { "SOAP 1.2", kEnvelope12, nullptr, nullptr, nullptr, nullptr, "", Text::Escaped, Framing::Length, true },
    { "chunked", nullptr, nullptr, nullptr, nullptr, nullptr, "", Text::Escaped, Framing::Chunked },
    { "gzip", nullptr, nullptr, nullptr, nullptr, nullptr, "", Text::Escaped, Framing::Gzip },
    { "gzip, chunked", nullptr, nullptr, nullptr, nullptr, nullptr, kForeign, Text::Cdata,
        Framing::GzipChunked },
    { "ids and links on elements nobody reads",
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " xmlns:ombrel=\"http://tempuri.org/ombrel.xsd\"><soap:Header><t:trace xmlns:t=\"urn:t\" id=\"h1\">1"
        "</t:trace></soap:Header><soap:Body>%1<after id='a1'/></soap:Body></soap:Envelope>",
        nullptr, nullptr, nullptr, nullptr, kUnread },
    { "SOAP 1.2, ids and refs on elements nobody reads", kEnvelope12, nullptr, nullptr, nullptr, nullptr,
        "<page xmlns:e=\"http://www.w3.org/2003/05/soap-encoding\" e:id=\"p2\"/><next ref = 'p2'/>",
        Text::CharRefs, Framing::Chunked, true },
    { "links on the fields", nullptr, nullptr, nullptr, "<%1 href=\"http://example.com/f\">%2</%1>",
        "<%1 href='cid:none'/>" },
    { "ids nothing refers to", nullptr, "<ombrel:%1Response id=\"r\">%2</ombrel:%1Response>",
        "<%1 id=\"%1\">%2</%1>" },
    { "character references at a trickle", nullptr, nullptr, nullptr, nullptr, nullptr, "", Text::CharRefs,
        Framing::Length, false, 20000 },
};

// Text that is markup when not escaped, a reference spelling included, and
// characters beyond 16 bits.
const QString kValue = QStringLiteral("<T>Job</T><Arg id=\"1\">v</Arg> & \u00e9 \"q\" \U0001F601\U0010FFFF;");

// Window bits of 31 are 15 plus 16, which makes zlib write a gzip header and trailer instead of a
// raw zlib stream. deflateBound sizes the buffer for the worst case, so one deflate call with
// Z_FINISH ends the stream. The buffer is then cut to total_out.
QByteArray gzip(const QByteArray &plain)
{
    z_stream stream {};
    deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(plain.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(int(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// The pattern is taken by value and changed in place. %1 is filled before %2, so a "%1" inside the
// content is left as written.
QByteArray fill(QByteArray pattern, const QByteArray &name, const QByteArray &content = QByteArray())
{
    return pattern.replace("%1", name).replace("%2", content);
}

// Writes one reply in the spelling of one Variation. It keeps only a reference, so the Variation
// must outlive the Writer: kVariations is static, and referencesAreRefused keeps its Variation on
// the stack for the whole test.
class Writer
{
public:
    explicit Writer(const Variation &v)
        : m_v(v)
    { }

    // The row's between filler is put before the content, so it appears at the start of every
    // record and every nested element.
    QByteArray element(const QByteArray &name, const QByteArray &content) const
    {
        return number(name, m_v.between + content);
    }

    QByteArray number(const QByteArray &name, const QByteArray &digits) const
    {
        // Digits go in unescaped with the element pattern, so numbers get the same spelling as
        // records.
        return fill(m_v.element ? m_v.element : "<%1>%2</%1>", name, digits);
    }

    QByteArray field(const QByteArray &name, const char *value) const
    {
        return field(name, QString::fromUtf8(value));
    }

    QByteArray field(const QByteArray &name, const QString &value) const
    {
        // An empty value uses the row's empty pattern, self-closing or nil, instead of an element
        // that holds no text.
        if (value.isEmpty())
            return fill(m_v.empty ? m_v.empty : "<%1/>", name);
        QByteArray text;
        switch (m_v.text) {
        case Text::Escaped:
            // toHtmlEscaped turns <, >, & and " into entities.
            text = value.toHtmlEscaped().toUtf8();
            break;
        case Text::Cdata:
            text = "<![CDATA[" + value.toUtf8() + "]]>";
            break;
        case Text::CharRefs: {
            // Each code point becomes one reference, hex and decimal in turn: "ab" gives
            // "&#x61;&#98;". toUcs4 yields whole code points, so a character beyond 16 bits
            // becomes one reference, not two for a surrogate pair.
            bool hex = true; // hexadecimal and decimal in turn
            for (const char32_t c : value.toUcs4()) {
                text += (hex ? "&#x" + QByteArray::number(quint32(c), 16)
                             : "&#" + QByteArray::number(quint32(c)))
                    + ';';
                hex = !hex;
            }
            break;
        }
        }
        return fill(m_v.field ? m_v.field : "<%1>%2</%1>", name, text);
    }

    QByteArray reply(const QByteArray &operation, const QList<QByteArray> &records) const
    {
        // The filler goes before the first record, between records and after the last one.
        const QByteArray response
            = fill(m_v.response ? m_v.response : "<ombrel:%1Response>%2</ombrel:%1Response>", operation,
                m_v.between + records.join(m_v.between) + m_v.between);
        return http(response);
    }

    // A fault in the envelope's own prefix, with ids on it and in its detail.
    QByteArray fault() const
    {
        const QString envelope = QString::fromUtf8(m_v.envelope ? m_v.envelope : kEnvelope11);
        // The prefix is taken from the envelope's start tag, for example "env" for the SOAP 1.2
        // envelope. Every "P:" is then swapped for it, so "P:Fault" becomes "env:Fault" and the
        // fault code is qualified the same way. The reason text mixes a raw UTF-8 character with a
        // character reference.
        const QByteArray p
            = QRegularExpression(QStringLiteral("<([\\w-]+):Envelope")).match(envelope).captured(1).toUtf8();
        const QByteArray detail = "<trace id=\"t1\"><at>1</at></trace>";
        QByteArray fault = m_v.soap12
            ? "<P:Fault id=\"f\"><P:Code><P:Value>P:Receiver</P:Value></P:Code><P:Reason>"
              "<P:Text xml:lang=\"en\">Stopped "
              "\xc3\xa9&#x1F601;</P:Text></P:Reason><P:Detail>%1</P:Detail></P:Fault>"
            : "<P:Fault id=\"f\"><faultcode>P:Server</faultcode><faultstring>Stopped "
              "\xc3\xa9&#x1F601;</faultstring>"
              "<detail>%1</detail></P:Fault>";
        // The detail is inserted before the prefix swap; it contains no "P:", so the swap leaves
        // it unchanged.
        return http(fault.replace("%1", detail).replace("P:", p + ':'));
    }

    QByteArray http(const QByteArray &content) const
    {
        const QByteArray xml = fill(m_v.envelope ? m_v.envelope : kEnvelope11, content);
        // Every reply from http() asks to close the connection, and its content type follows the
        // SOAP version.
        QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: "
            + QByteArray(m_v.soap12 ? "application/soap+xml" : "text/xml") + "; charset=utf-8\r\n";
        QByteArray body = xml;
        if (m_v.framing == Framing::Gzip || m_v.framing == Framing::GzipChunked) {
            head += "Content-Encoding: gzip\r\n";
            body = gzip(xml);
        }
        // Unchunked forms send the whole body after a Content-Length header.
        if (m_v.framing == Framing::Length || m_v.framing == Framing::Gzip)
            return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        // Chunked forms send the body in 61-byte chunks with sizes in hex, then a zero-size last
        // chunk. A 150-byte body, for example, gives chunks of 3d, 3d and 1c bytes.
        QByteArray chunks;
        for (int at = 0; at < body.size(); at += 61)
            chunks += QByteArray::number(qMin(61, int(body.size() - at)), 16) + "\r\n" + body.mid(at, 61)
                + "\r\n";
        return head + "Transfer-Encoding: chunked\r\n\r\n" + chunks + "0\r\n\r\n";
    }

private:
    const Variation &m_v;
};

// As the connection sets up a call.
struct soap *bounded(struct soap *soap)
{
    // Returns the context it was given, so the call can be passed inline as the first argument of
    // each streamed request below.
    CallBounds::install(soap);
    CallBounds::boundEnvelope(soap, 5000, 1000);
    return soap;
}

QString q(const std::wstring &text)
{
    return WideText::toQString(text);
}

// The whole HTTP reply goes out as one piece; a bytesPerSecond of 0 sends it at once.
HostileServer::Reply raw(const QByteArray &http, int bytesPerSecond = 0)
{
    HostileServer::Reply reply;
    reply.pieces.append({ http });
    reply.bytesPerSecond = bytesPerSecond;
    return reply;
}

// One line per record, with fields joined by "|": recId, timeStamp, module, serverName, message,
// type. A missing part prints as an empty slot, as in "8||||plain|Error".
QString logLine(const ombrel::LoggedRecord &r)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(r.recId)
        .arg(q(r.timeStamp), q(r.module), q(r.serverName), q(r.message), q(r.type));
}

QString progressLine(const ombrel::ProgressRecord &r)
{
    // jobName, state, onHold and checkpoint, joined by "|".
    return QStringList { q(r.jobName), q(r.state), q(r.onHold), q(r.checkpoint) }.join(u'|');
}

QString jobLine(const ombrel::JobIdStatus &job)
{
    // Each jobInfo adds its name, user and size. A missing size prints 0, as in "job j2|B||0".
    QString line = QStringLiteral("job ") + q(job.jobId);
    for (const ombrel::JobStatus &info : job.jobInfo)
        line += QStringLiteral("|%1|%2|%3").arg(q(info.jobName), q(info.fullUserName)).arg(info.jobSize);
    return line;
}

} // namespace

class TestRecordStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void validVariations_data();
    void validVariations();
    void referencesAreRefused_data();
    void referencesAreRefused();

private:
    // One server serves all rows. Each row sets its replies before calling, replacing those of the
    // previous row.
    HostileServer m_server;
};

void TestRecordStream::initTestCase()
{
    ServerTest::useShortTimeouts();
    // The server is started once for the whole run.
    QVERIFY(m_server.start());
}

void TestRecordStream::validVariations_data()
{
    QTest::addColumn<int>("row");
    // Each row carries its index into kVariations and is named after that Variation.
    for (int row = 0; row < int(std::size(kVariations)); ++row)
        QTest::newRow(kVariations[row].name) << row;
}

void TestRecordStream::validVariations()
{
    QFETCH(int, row);
    // Every row writes the same records in its own spelling and shares the expected lines below,
    // so the result of a read must not depend on spelling.
    const Writer w(kVariations[row]);
    const int rate = kVariations[row].bytesPerSecond;
    const char *stamp1 = "2026-01-01T00:00:00.000Z";
    // Record 7 has its parts in order, an empty serverName and the markup-heavy value as its
    // message. Record 8 has its parts out of order and no stamp, module or server name.
    const QByteArray logReplyBytes = w.reply("GetLogData07",
        { w.element("logs",
              w.number("recId", "7") + w.field("timeStamp", stamp1) + w.field("module", "M")
                  + w.field("serverName", "") + w.field("message", kValue) + w.field("type", "Info")),
            w.element(
                "logs", w.field("type", "Error") + w.field("message", "plain") + w.number("recId", "8")) });
    m_server.setReply(QStringLiteral("GetLogData07"), raw(logReplyBytes, rate));
    m_server.setReply(QStringLiteral("GetProgressData"),
        raw(w.reply("GetProgressData",
                { w.element("logs",
                      w.field("jobName", "J1") + w.field("state", "Waiting") + w.field("onHold", "")
                          + w.field("checkpoint", kValue)),
                    w.element("logs", w.field("jobName", "J2")) }),
            rate));
    // job1 puts the size between name and user; job2 has neither a size nor a user.
    const QByteArray job1 = w.element("cpJobs",
        w.field("jobId", "j1")
            + w.element("jobInfo",
                w.field("jobName", kValue) + w.number("jobSize", "5") + w.field("fullUserName", "")));
    const QByteArray job2
        = w.element("cpJobs", w.field("jobId", "j2") + w.element("jobInfo", w.field("jobName", "B")));
    // The outer checkPoints element is the flow, holding flowId and two inner checkpoint entries:
    // k1 with its two jobs, and k2 with an empty name written before its id.
    m_server.setReply(QStringLiteral("GetCheckPoints07"),
        raw(w.reply("GetCheckPoints07",
                { w.element("checkPoints",
                    w.field("flowId", "F")
                        + w.element("checkPoints",
                            w.field("cpId", "k1") + w.field("cpName", kValue) + w.number("cpJobsCount", "2")
                                + job1 + job2)
                        + w.element("checkPoints", w.field("cpName", "") + w.field("cpId", "k2"))) }),
            rate));
    // The flow list answers with the row's fault, which is checked at the end.
    m_server.setReply(QStringLiteral("GetFlowList07"), raw(w.fault(), rate));

    const QStringList logs { QStringLiteral("7|2026-01-01T00:00:00.000Z|M||") + kValue
            + QStringLiteral("|Info"),
        QStringLiteral("8||||plain|Error") };
    const QStringList progress { QStringLiteral("J1|Waiting||") + kValue, QStringLiteral("J2|||") };
    // Job lines come before their checkpoint's line, and checkpoint lines before the flow's line;
    // this is the order of the taker's end callbacks, and the stub loop below rebuilds the same
    // order.
    const QStringList checkPoints { QStringLiteral("job j1|") + kValue + QStringLiteral("||5"),
        QStringLiteral("job j2|B||0"), QStringLiteral("cp k1|") + kValue, QStringLiteral("cp k2|"),
        QStringLiteral("flow F") };

    WireClient client(m_server.endpoint());
    struct soap *soap = client.soap();
    const char *endpoint = client.proxy().endpoint;
    QStringList read;
    // Each reply is read twice: record by record through RecordStream, and whole through the
    // generated stub via client(). Both reads must give the same lines.
    QCOMPARE(RecordStream::getLogData07(bounded(soap), endpoint, L"",
                 [&](const ombrel::LoggedRecord &r) {
                     read << logLine(r);
                     return true;
                 }),
        SOAP_OK);
    QCOMPARE(read, logs);
    ombrel::ombrel__GetLogData07Response logReply;
    QCOMPARE(client().ombrel__GetLogData07(L"", logReply), SOAP_OK);
    read.clear();
    for (const auto &r : logReply.logs)
        read << logLine(r);
    QCOMPARE(read, logs);

    // The same reply from a buffer, as a fuzz run feeds it.
    std::istringstream bytes(logReplyBytes.toStdString());
    struct soap *buffered = soap_new();
    buffered->is = &bytes;
    read.clear();
    QCOMPARE(RecordStream::readLogData07(buffered,
                 [&](const ombrel::LoggedRecord &r) {
                     read << logLine(r);
                     return true;
                 }),
        SOAP_OK);
    QCOMPARE(read, logs);
    // Frees the context's objects, then its temporary data, then the context itself.
    soap_destroy(buffered);
    soap_end(buffered);
    soap_free(buffered);

    read.clear();
    QCOMPARE(RecordStream::getProgressData(bounded(soap), endpoint, 1,
                 [&](const ombrel::ProgressRecord &r) {
                     read << progressLine(r);
                     return true;
                 }),
        SOAP_OK);
    QCOMPARE(read, progress);
    ombrel::ombrel__GetProgressDataResponse progressReply;
    QCOMPARE(client().ombrel__GetProgressData(1, progressReply), SOAP_OK);
    read.clear();
    for (const auto &r : progressReply.logs)
        read << progressLine(r);
    QCOMPARE(read, progress);

    read.clear();
    // The begin callbacks do nothing; only jobs and the end callbacks record lines.
    RecordStream::CheckPointTaker taker;
    taker.flowBegins = [] {};
    taker.checkPointBegins = [] {};
    taker.job = [&](const ombrel::JobIdStatus &job) {
        read << jobLine(job);
        return true;
    };
    taker.checkPointEnds = [&](const std::wstring &id, const std::wstring &name) {
        read << QStringLiteral("cp %1|%2").arg(q(id), q(name));
    };
    taker.flowEnds = [&](const std::wstring &id) { read << QStringLiteral("flow ") + q(id); };
    QCOMPARE(RecordStream::getCheckPoints07(bounded(soap), endpoint, { L"F" }, 1, taker), SOAP_OK);
    QCOMPARE(read, checkPoints);
    ombrel::ombrel__GetCheckPoints07Response checkPointReply;
    QCOMPARE(client().ombrel__GetCheckPoints07({ L"F" }, 1, checkPointReply), SOAP_OK);
    read.clear();
    for (const auto &flow : checkPointReply.checkPoints) {
        for (const auto &checkPoint : flow.checkPoints) {
            for (const auto &job : checkPoint.cpJobs)
                read << jobLine(job);
            read << QStringLiteral("cp %1|%2").arg(q(checkPoint.cpId), q(checkPoint.cpName));
        }
        read << QStringLiteral("flow ") + q(flow.flowId);
    }
    QCOMPARE(read, checkPoints);
    // The stub also keeps cpJobsCount as written.
    QCOMPARE(checkPointReply.checkPoints.at(0).checkPoints.at(0).cpJobsCount, 2);
    ombrel::ombrel__GetFlowList07Response flows;
    // The flow list reply is the row's fault. Its reason comes back as one string, with both the
    // raw character and the referenced character decoded.
    QCOMPARE(client().ombrel__GetFlowList07(flows), SOAP_SVR_FAULT);
    QCOMPARE(QString::fromUtf8(soap_fault_string(soap)), QStringLiteral("Stopped \u00e9\U0001F601"));
}

void TestRecordStream::referencesAreRefused_data()
{
    // Each row spells a reference attribute and an id attribute differently; the SOAP 1.2 row uses
    // ref without "#".
    QTest::addColumn<QByteArray>("href");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<bool>("soap12");

    QTest::newRow("plain") << QByteArray("href=\"#t\"") << QByteArray("id=\"t\"") << false;
    QTest::newRow("spaces around =") << QByteArray("href =\"#t\"") << QByteArray("id = \"t\"") << false;
    QTest::newRow("tabs around =") << QByteArray("href\t=\t'#t'") << QByteArray("id\t=\t't'") << false;
    QTest::newRow("no space between attributes")
        << QByteArray("a=\"1\"href=\"#t\"") << QByteArray("a='1'id=\"t\"") << false;
    QTest::newRow("unquoted attribute before")
        << QByteArray("a=1 href=\"#t\"") << QByteArray("a=1 id=\"t\"") << false;
    QTest::newRow("SOAP 1.2 ref") << QByteArray("ref=\"t\"") << QByteArray("id=\"t\"") << true;
}

void TestRecordStream::referencesAreRefused()
{
    QFETCH(QByteArray, href);
    QFETCH(QByteArray, id);
    QFETCH(bool, soap12);
    // Only the name is set at construction, so the default patterns and framing apply, with the
    // envelope chosen per row.
    Variation v { "" };
    v.envelope = soap12 ? kEnvelope12 : kEnvelope11;
    v.soap12 = soap12;
    const Writer w(v);
    const QByteArray stamp = "<timeStamp>2026-01-01T00:00:00.000Z</timeStamp>";
    // A reference into a record read before, and one to a later element.
    m_server.setReply(QStringLiteral("GetLogData07"),
        raw(w.reply("GetLogData07",
            { "<logs " + id + ">" + stamp + "</logs>", "<logs><module " + href + "/></logs>",
                "<logs>" + stamp + "<message " + href + "/></logs><x " + id + ">y</x>" })));
    // The first progress record already carries the reference, so nothing from this reply reaches
    // the callback.
    m_server.setReply(QStringLiteral("GetProgressData"),
        raw(w.reply("GetProgressData",
            { "<logs><jobName " + href + "/></logs>", "<jobName " + id + ">j</jobName>" })));
    // The first job's jobId refers to the cpJobs element after it.
    m_server.setReply(QStringLiteral("GetCheckPoints07"),
        raw(w.reply("GetCheckPoints07",
            { "<checkPoints><flowId>F</flowId><checkPoints><cpJobs><jobId " + href
                + "/></cpJobs></checkPoints></checkPoints><cpJobs " + id + "><jobId>j</jobId></cpJobs>" })));
    // A list entry refers to another; two entries share an id.
    m_server.setReply(QStringLiteral("GetFlowList07"),
        raw(w.reply("GetFlowList07",
            { "<flowList><flowId>f0</flowId></flowList>",
                "<flowList><flowId>f1</flowId><flowName " + href + "/></flowList>",
                "<flowList><flowId " + id + ">f2</flowId></flowList>",
                "<flowList><flowId " + id + ">f3</flowId><flowName>x</flowName></flowList>" })));

    WireClient client(m_server.endpoint());
    struct soap *soap = client.soap();
    const char *endpoint = client.proxy().endpoint;
    // Counts the records handed to the callbacks across all three streamed calls; each callback
    // returns the new count.
    int taken = 0;
    QCOMPARE(RecordStream::getLogData07(
                 bounded(soap), endpoint, L"", [&](const ombrel::LoggedRecord &) { return ++taken; }),
        SOAP_HREF);
    QCOMPARE(RecordStream::getProgressData(bounded(soap), endpoint, 1, [&](const auto &) { return ++taken; }),
        SOAP_HREF);
    RecordStream::CheckPointTaker taker;
    taker.flowBegins = taker.checkPointBegins = [] {};
    taker.job = [&](const ombrel::JobIdStatus &) { return ++taken; };
    taker.checkPointEnds = [](const std::wstring &, const std::wstring &) {};
    taker.flowEnds = [](const std::wstring &) {};
    QCOMPARE(RecordStream::getCheckPoints07(bounded(soap), endpoint, { L"F" }, 1, taker), SOAP_HREF);
    QCOMPARE(taken, 1); // the record with an id, before the reference

    ombrel::ombrel__GetLogData07Response logs;
    QCOMPARE(client().ombrel__GetLogData07(L"", logs), SOAP_HREF);
    ombrel::ombrel__GetProgressDataResponse progress;
    QCOMPARE(client().ombrel__GetProgressData(1, progress), SOAP_HREF);
    ombrel::ombrel__GetCheckPoints07Response checkPoints;
    QCOMPARE(client().ombrel__GetCheckPoints07({ L"F" }, 1, checkPoints), SOAP_HREF);
    ombrel::ombrel__GetFlowList07Response flows;
    QCOMPARE(client().ombrel__GetFlowList07(flows), SOAP_HREF);
    // After a refusal the stubs leave every list empty, including flow f0, which comes before the
    // reference.
    QVERIFY(logs.logs.empty() && progress.logs.empty() && checkPoints.checkPoints.empty()
        && flows.flowList.empty());

    // Told as an unreadable answer; the next good reply is read.
    ServerProxy proxy;
    ServerConnection *connection = ServerTest::addConnection(proxy, m_server.port());
    // The connect must succeed against this server. The refused log reply then gives an empty
    // result and a fetch failure naming log messages.
    QVERIFY(connection->connectToServer());
    LogBatch batch;
    QVERIFY(connection->getLogData(&batch).isEmpty());
    QCOMPARE(connection->fetchFailure(UpdateFlags::Messages),
        QStringLiteral("The server's answer could not be read: log messages"));
    // The same kind of two-record reply, this time without references.
    m_server.setReply(QStringLiteral("GetLogData07"),
        raw(w.reply("GetLogData07", { "<logs>" + stamp + "</logs>", "<logs>" + stamp + "</logs>" })));
    QVERIFY(connection->connectToServer());
    QVERIFY(!connection->getLogData(&batch).isEmpty());
    // One message is expected from the two records, and the earlier failure is cleared once the
    // fetch succeeds.
    QCOMPARE(batch.size(), 1);
    QVERIFY(connection->fetchFailure(UpdateFlags::Messages).isEmpty());
}

VORNEX_TEST_GUILESS_MAIN(TestRecordStream)
#include "tst_recordstream.moc"
