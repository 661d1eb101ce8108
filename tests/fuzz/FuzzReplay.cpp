// Without libFuzzer: replays inputs through the fuzz targets (a crash or a
// sanitizer finding ends the run), and makes the seed corpus from the test
// server's replies.
//   fuzz_replay --make-seeds <dir>      <dir>/{envelope,records,cache}/...
//   fuzz_replay <target> <file|dir>...  every file through that target
//   fuzz_replay --all <dir>...          <dir>/<target>/... through each
#include "FuzzCalls.h"
#include "Server.h"
#include "ServerCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>

using FuzzCalls::Target;

namespace {

// The order in which --all looks for each target's subfolder under a directory.
const Target kTargets[] = { Target::Envelope, Target::Records, Target::Cache };

bool write(const QString &path, const QByteArray &bytes)
{
    // Parent folders are created first, so seeds can land in target subfolders that do not exist
    // yet. The function returns true only when every byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Builds one cache that touches what ServerCache::toXml writes here. It has a flow with a submit
// point holding a required field and a checkpoint holding a job and a copy of it marked as waiting
// for a push, plus one progress entry. The value "a & <b>" needs escaping in the XML.
ServerCache::Content cacheContent()
{
    MetadataToFill field;
    field.key = QStringLiteral("h:1:F:P:k");
    field.label = QStringLiteral("Customer");
    field.dataType = QStringLiteral("string");
    field.value = QStringLiteral("a & <b>");
    field.rememberLastValue = true;
    ServerCache::Job job;
    job.id = QStringLiteral("J1");
    job.data.name = QStringLiteral("report.pdf");
    job.data.fullUserName = QStringLiteral("Ann");
    job.data.size = 1024;
    job.data.connections.append({ QStringLiteral("c1"), QStringLiteral("Print") });
    job.data.metadata.append(
        { QStringLiteral("Label"), QStringLiteral("d"), QStringLiteral("string"), QStringLiteral("v") });
    job.data.requiredMetadata.append(field);
    ServerCache::Job waiting = job;
    waiting.id = QStringLiteral("J2");
    ServerCache::markWaitingPush(waiting, { QStringLiteral("c1") }, { field });
    ServerCache::Content content;
    content.flows.append({ QStringLiteral("F"), QStringLiteral("Flow"),
        { { QStringLiteral("P"), QStringLiteral("Point"), { field } } },
        { { QStringLiteral("C"), QStringLiteral("Check"), { job, waiting } } } });
    ProgressData progress;
    progress.jobName = QStringLiteral("report.pdf");
    progress.state = QStringLiteral("Running");
    content.progress.append(progress);
    return content;
}

// A reply with its envelope rewritten, its length told anew.
QByteArray rewritten(const QByteArray &reply, const QList<QPair<QByteArray, QByteArray>> &changes)
{
    // The body starts right after the first blank line. For example, a 40-byte header puts head at
    // 44.
    const int head = reply.indexOf("\r\n\r\n") + 4;
    QByteArray body = reply.mid(head);
    for (const auto &change : changes)
        body.replace(change.first, change.second);
    QByteArray header = reply.left(head);
    const int at = header.indexOf("Content-Length: ") + 16;
    // Only the digits up to the next CR are replaced, so the header keeps its line end. For
    // example, a body grown from 300 to 420 bytes turns "Content-Length: 300" into
    // "Content-Length: 420".
    header.replace(at, header.indexOf('\r', at) - at, QByteArray::number(body.size()));
    return header + body;
}

int makeSeeds(const QString &dir)
{
    testserver::Server server;
    testserver::Options options;
    options.user.clear();
    if (!server.start(options)) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    server.loadDemoData();
    // From here on, FuzzCalls requests go to this server, and relayed() returns the last raw
    // reply. relayTo(0) is called before returning.
    FuzzCalls::relayTo(server.port());
    int made = 0;
    // Writes to <dir>/<target name>/<name> and counts only the writes that succeed. That count
    // decides the exit code.
    const auto keep = [&](Target target, const QString &name, const QByteArray &bytes) {
        if (write(dir + QLatin1Char('/') + QLatin1String(FuzzCalls::targetName(target)) + QLatin1Char('/')
                    + name,
                bytes))
            ++made;
    };
    // As other servers write them: ids, links and references on elements
    // nobody reads, text as references beyond 16 bits, the envelope "soap".
    const QList<QPair<QByteArray, QByteArray>> otherServer { { "SOAP-ENV:", "soap:" },
        { "xmlns:SOAP-ENV=", "xmlns:soap=" },
        { "Response>",
            "Response><debug id=\"trace-17\"><page id=\"p2\"/></debug><link href=\"http://x/s\"/>" },
        { "</logs>", "<note ref=\"#n\"/></logs><page id=\"p2\"/>" },
        { "Running", "&#x1F601;&#1114111;&#x0000041;" }, { "Demo", "D&#128513;" } };
    for (int call = 0; call < FuzzCalls::kEnvelopeCalls; ++call) {
        FuzzCalls::envelopeCall(call, QByteArray());
        const QByteArray reply = FuzzCalls::relayed();
        const QString name = QLatin1String(FuzzCalls::envelopeCallName(call));
        // An envelope seed is one byte holding the call index followed by the raw reply, so call
        // 3's seed starts with byte 3. Records seeds are the bare reply.
        keep(Target::Envelope, name, char(call) + reply);
        keep(Target::Envelope, name + QLatin1String("-other"), char(call) + rewritten(reply, otherServer));
        // Only these three replies also seed the records target, once as sent and once rewritten.
        if (name == QLatin1String("GetLogData07") || name == QLatin1String("GetProgressData")
            || name == QLatin1String("GetCheckPoints07")) {
            keep(Target::Records, name, reply);
            keep(Target::Records, name + QLatin1String("-other"), rewritten(reply, otherServer));
        }
    }
    // A refusal, as the server says it.
    server.setFault(testserver::Operation::CheckUserNameAndPass, testserver::Fault::senderFault());
    // Call index 1 is the call that the seed name below gives as CheckUserNameAndPass, and the
    // seed's first byte is 1 to match.
    FuzzCalls::envelopeCall(1, QByteArray());
    const QByteArray fault = FuzzCalls::relayed();
    keep(Target::Envelope, QStringLiteral("CheckUserNameAndPass-fault"), char(1) + fault);
    keep(Target::Envelope, QStringLiteral("CheckUserNameAndPass-fault-other"),
        char(1)
            + rewritten(fault,
                { { "SOAP-ENV:", "soap:" }, { "xmlns:SOAP-ENV=", "xmlns:soap=" },
                    { "</faultstring>", "</faultstring><detail><e id=\"d1\">x</e></detail>" } }));
    keep(Target::Cache, QStringLiteral("cache.xml"), ServerCache::toXml(cacheContent()));
    FuzzCalls::relayTo(0);
    std::printf("%d seed files in %s\n", made, qPrintable(dir));
    // Exits with 1 when not a single seed file could be written.
    return made > 0 ? 0 : 1;
}

int replay(Target target, const QString &path)
{
    QStringList files;
    if (QFileInfo(path).isDir()) {
        // Hidden files and files in subfolders are included. A path that does not exist yields no
        // files and adds zero.
        QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    } else if (QFileInfo::exists(path)) {
        files.append(path);
    }
    // Sorting keeps the replay order the same from run to run.
    files.sort();
    for (const QString &file : files) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = in.readAll();
        FuzzCalls::runOne(target, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    }
    // The total counts the files found, including any that were skipped above.
    return int(files.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The first argument, the program name, is dropped, so args.at(0) is the mode or the target
    // name.
    const QStringList args = app.arguments().mid(1);
    // --make-seeds takes exactly one folder. Any other count falls through to the usage message.
    if (args.size() == 2 && args.at(0) == QLatin1String("--make-seeds"))
        return makeSeeds(args.at(1));
    if (args.size() >= 2 && args.at(0) == QLatin1String("--all")) {
        int replayed = 0;
        for (const QString &dir : args.mid(1)) {
            // A directory that lacks one of the target subfolders simply adds nothing for that
            // target.
            for (Target target : kTargets)
                replayed
                    += replay(target, dir + QLatin1Char('/') + QLatin1String(FuzzCalls::targetName(target)));
        }
        std::printf("%d inputs replayed\n", replayed);
        // Exits with 0 even when no inputs were found. Only a crash or a sanitizer finding fails
        // the run.
        return 0;
    }
    for (Target target : kTargets) {
        // A target is chosen by its targetName as the first argument, with at least one path after
        // it.
        if (args.size() >= 2 && args.at(0) == QLatin1String(FuzzCalls::targetName(target))) {
            int replayed = 0;
            for (const QString &path : args.mid(1))
                replayed += replay(target, path);
            std::printf("%d inputs replayed\n", replayed);
            return 0;
        }
    }
    std::fprintf(stderr,
        "usage: fuzz_replay --make-seeds <dir> | <envelope|records|cache> <path>... | --all <dir>...\n");
    // Unknown or incomplete arguments end with the usage line and exit code 2.
    return 2;
}
