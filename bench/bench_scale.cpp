// A busy server's data through the client's real pages: test servers (in
// processes of their own) generate flows, checkpoints with waiting jobs,
// log records and progress records; a client process refreshes everything,
// refreshes again, sorts and filters, exports the messages and settles.
// Paired in each run with curl posting the same requests to the same
// servers, with the replies sent to /dev/null. Where the time to rows
// shown goes is told stage by stage (ScaleStages).
//
//   bench_scale [--sizes flows,checkpoints,jobs,logs,progress] [--servers N] [--runs N]
//
// The sizes are the totals; with several servers each holds its share.

#include "BenchTools.h"
#include "CheckPointPage.h"
#include "CheckpointsModel.h"
#include "ConnectionThread.h"
#include "LogExport.h"
#include "LogRoles.h"
#include "LogTableView.h"
#include "LoopStall.h"
#include "MessageModel.h"
#include "MessagePage.h"
#include "MessageSFPModel.h"
#include "MessageView.h"
#include "ProgressModel.h"
#include "ProgressPage.h"
#include "ScaleStages.h"
#include "ServerConnection.h"
#include "ServerProxy.h"
#include "WorkFlags.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Totals of generated items across all servers; the defaults apply unless --sizes replaces all
// five.
struct Sizes
{
    int flows = 20;
    int checkPoints = 200;
    int jobs = 20000;
    int logs = 200000;
    int progress = 20000;

    // Formats the sizes in --sizes order, the form the test server is given after --generate.
    QString text() const
    {
        return QStringLiteral("%1,%2,%3,%4,%5").arg(flows).arg(checkPoints).arg(jobs).arg(logs).arg(progress);
    }
    // Each server's share, by integer division, with at least one flow and one checkpoint: 200000
    // logs over 3 servers gives 66666 each, 199998 in all.
    Sizes share(int servers) const
    {
        return { qMax(1, flows / servers), qMax(1, checkPoints / servers), jobs / servers, logs / servers,
            progress / servers };
    }
};

// Accepts exactly five comma-separated non-negative integers; on any failure it returns false and
// leaves *sizes as it was. For example, "20,200,20000" fails on its count.
bool parseSizes(const QString &text, Sizes *sizes)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 5)
        return false;
    int values[5];
    for (int i = 0; i < 5; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok);
        if (!ok || values[i] < 0)
            return false;
    }
    *sizes = { values[0], values[1], values[2], values[3], values[4] };
    return true;
}

// Reads one kB field of /proc/self/status: the line "VmRSS:  51200 kB" gives 51200. Returns -1 if
// the file can't be read or the field is absent.
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Runs the event loop until the condition holds or ms pass. The loop
// sleeps between events (a spinning one would take a core from the client).
bool waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    // The 2 ms timer wakes the waiting loop even when nothing else happens, so the condition and
    // the deadline are checked often. With a condition that never holds, the call is a pause that
    // still handles events.
    look.start(2);
    // The condition is checked before the deadline, so one that already holds returns true even
    // with ms 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// ---- the client process ---------------------------------------------------

int clientRun(const QStringList &args)
{
    // ports..., then "--expect" logs progress jobs.
    const int expectAt = int(args.indexOf(QStringLiteral("--expect")));
    // Needs the three counts after --expect; the exit code is 2 otherwise.
    if (expectAt < 0 || expectAt + 3 >= args.size())
        return 2;
    QList<int> ports;
    // The ports are the arguments between --client and --expect.
    for (int i = args.indexOf(QStringLiteral("--client")) + 1; i < expectAt; ++i)
        ports.append(args.at(i).toInt());
    const int logs = args.at(expectAt + 1).toInt();
    const int progress = args.at(expectAt + 2).toInt();
    const int jobs = args.at(expectAt + 3).toInt();

    QTemporaryDir folder;
    // Points the client's application path setting into a temporary folder, which is removed when
    // clientRun returns.
    QSettings().setValue(QStringLiteral("General/ApplicationPath"), folder.path());

    ServerProxyPtr proxy(new ServerProxy);
    QList<ServerConnection *> connections;
    for (const int port : std::as_const(ports)) {
        // One connection per server, as user "user" with an empty password on the local address.
        ServerConnection *connection = proxy->getConnection(
            proxy->addConnection(QStringLiteral("user"), QString(), QStringLiteral("127.0.0.1"), port));
        connection->setConnectionId(ServerConnection::nextConnectionId());
        connection->applySettings();
        connections.append(connection);
    }
    auto *messages = new Client::MessagePage(proxy);
    auto *progressPage = new Client::ProgressPage(proxy);
    auto *checkPoints = new Client::CheckPointPage(proxy);
    // All three pages are shown at a fixed size, so layout and paint happen as they would for a
    // user.
    for (QWidget *page : { static_cast<QWidget *>(messages), static_cast<QWidget *>(progressPage),
             static_cast<QWidget *>(checkPoints) }) {
        page->resize(1200, 700);
        page->show();
    }
    // Handling the show events now keeps the pages' first layout and paint out of the timed load.
    QCoreApplication::processEvents();
    Client::MessageView *view = messages->findChild<Client::MessageView *>();
    Client::MessageModel *messageModel = view->messageModel();
    auto *progressModel = progressPage->findChild<Client::ProgressModel *>();
    auto *checkPointsModel = checkPoints->findChild<Client::CheckpointsModel *>();
    auto *progressView = progressPage->findChild<QTreeView *>();

    // Counts the jobs of every checkpoint row; the checkpoint page is done when this reaches the
    // expected total.
    const auto jobsShown = [&] {
        int count = 0;
        for (int row = 0; row < checkPointsModel->rowCount(); ++row)
            count += int(checkPointsModel->checkPointAt(row)->getJobIds().size());
        return count;
    };
    // Loading counts as done when all three pages hold at least the expected rows; more rows still
    // pass.
    const auto allShown = [&] {
        return messageModel->rowCount() >= logs && progressModel->rowCount() >= progress
            && jobsShown() >= jobs;
    };
    // True when no connection has an update thread listed.
    const auto idle = [&] {
        for (ServerConnection *connection : std::as_const(connections)) {
            if (!proxy->updateThreads(connection).isEmpty())
                return false;
        }
        return true;
    };

    // The peak from here on.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs resets the process's peak resident size, so the VmHWM read after the
    // export covers only the work from here on.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();

    // Each stage gets its own LoopStall and reads longestMs at its end, which keeps the four stall
    // figures apart.
    auto stall = std::make_unique<LoopStall>();
    auto *app = static_cast<ScaleStages::Application *>(QCoreApplication::instance());
    // The probe follows the first server only.
    ScaleStages::Probe probe(app, [&] { return ScaleStages::phaseOf(*proxy, connections.first()); });
    QElapsedTimer clock;
    clock.start();
    // The counters are reset and the probe started before the request, so the first events of the
    // load are counted.
    app->reset();
    probe.start();
    proxy->startUpdatingData(UpdateFlags::All);
    // The first server's last reply read: its update thread ends.
    std::atomic<qint64> readNs { -1 };
    // The update threads are looked up right after startUpdatingData. The handler runs in the
    // finishing thread itself, which is why readNs is atomic.
    for (ConnectionThread *thread : proxy->updateThreads(connections.first())) {
        QObject::connect(
            thread, &QThread::finished, thread, [&] { readNs = clock.nsecsElapsed(); }, Qt::DirectConnection);
    }
    // Up to ten minutes for every row; on timeout shown stays false and fails the run.
    const bool shown = waitFor(allShown, 600000);
    const double shownMs = clock.nsecsElapsed() / 1e6;
    probe.stop();
    // As ScaleStages::printTable reads them.
    QByteArray stages = "stages";
    // Four decimals per figure, separated by spaces after the word stages.
    const auto figure = [&](double value) { stages += ' ' + QByteArray::number(value, 'f', 4); };
    for (const ScaleStages::Phase &phase : probe.phases()) {
        figure(phase.wall);
        figure(phase.readingCpu);
        figure(phase.convertingCpu);
        for (const double gui : phase.gui)
            figure(gui);
    }
    for (const ScaleStages::Gui kind : { ScaleStages::Intake, ScaleStages::Paint, ScaleStages::OtherGui }) {
        figure(app->seconds(kind));
        figure(app->longestMs(kind));
    }
    // Hand-over is the proxy's first take-in minus the first server's thread end, clamped at 0,
    // and -1 when either is unknown. For example, a thread end at 2.00 s and a take-in at 2.03 s
    // give 0.03.
    figure(readNs < 0 || app->firstTakeIn() < 0 ? -1 : qMax(0.0, app->firstTakeIn() - readNs / 1e9));
    // Waits for every update thread to end, so the refresh below starts from idle.
    waitFor(idle, 60000);
    const qint64 loadStall = stall->longestMs();

    stall = std::make_unique<LoopStall>();
    proxy->startUpdatingData(UpdateFlags::All);
    // Gives the second refresh up to 1 s to list a thread; without this, the idle wait could pass
    // before the refresh starts.
    waitFor([&] { return !idle(); }, 1000);
    waitFor(idle, 600000);
    // Cache writes are polled with a zero timeout so the loop keeps running; then 300 ms of events
    // let the pages settle.
    waitFor([&] { return proxy->waitForCacheWrites(0); }, 60000);
    waitFor([] { return false; }, 300);
    const qint64 refreshStall = stall->longestMs();

    // The user at work: sorting and filtering the messages, sorting the
    // progress records.
    stall = std::make_unique<LoopStall>();
    Velloc::LogTableView *table = view->tableView();
    // Sorts the messages by two columns, each followed by 200 ms of events so the views can
    // follow.
    table->sortByColumn(5, Qt::AscendingOrder);
    waitFor([] { return false; }, 200);
    table->sortByColumn(0, Qt::DescendingOrder);
    waitFor([] { return false; }, 200);
    // Sets a filter text on column 5 through the filter role and applies it, then clears it and
    // applies again.
    messageModel->setHeaderData(5, Qt::Horizontal, QStringLiteral("disk"), Velloc::FilterTextResetRole);
    messageModel->filterChanged();
    waitFor([] { return false; }, 200);
    messageModel->setHeaderData(5, Qt::Horizontal, QString(), Velloc::FilterTextResetRole);
    messageModel->filterChanged();
    waitFor([] { return false; }, 200);
    // The progress view is sorted the same way.
    progressView->sortByColumn(5, Qt::AscendingOrder);
    waitFor([] { return false; }, 200);
    progressView->sortByColumn(0, Qt::DescendingOrder);
    waitFor([] { return false; }, 200);
    const qint64 pageStall = stall->longestMs();

    stall = std::make_unique<LoopStall>();
    const QString exportPath = folder.filePath(QStringLiteral("messages.xml"));
    // The clock restarts so that exportMs covers the export only.
    clock.restart();
    bool exported = false;
    bool exportDone = false;
    // The export reports its end by signal: exported keeps its ok flag, and exportDone ends the
    // wait.
    QObject::connect(view, &Client::MessageView::exportFinished, view, [&](bool ok) {
        exported = ok;
        exportDone = true;
    });
    view->exportTo(exportPath);
    waitFor([&] { return exportDone; }, 600000);
    const double exportMs = clock.nsecsElapsed() / 1e6;
    const qint64 exportStall = stall->longestMs();
    // The stall watcher is dropped before memory is read.
    stall.reset();

    // VmHWM holds the peak since the reset above; the settled RSS is read after one more second of
    // events.
    const long peak = statusKiB("VmHWM:");
    waitFor([] { return false; }, 1000);
    const long settled = statusKiB("VmRSS:");

    std::printf("%s\n", stages.constData());
    // Fourteen space-separated fields, counting the word result, which main reads by position:
    // success, load ms, four stall ms, export ms, peak and settled KiB, export bytes and the three
    // row counts.
    std::printf("result %d %.1f %lld %lld %lld %lld %.1f %ld %ld %lld %d %d %d\n", shown && exported ? 1 : 0,
        shownMs, qint64(loadStall), qint64(refreshStall), qint64(pageStall), qint64(exportStall), exportMs,
        peak, settled, qint64(QFileInfo(exportPath).size()), int(messageModel->rowCount()),
        int(progressModel->rowCount()), jobsShown());
    // Flushed before the pages are deleted, since the parent reads this output.
    std::fflush(stdout);
    delete messages;
    delete progressPage;
    delete checkPoints;
    // Exit code 0 only when every row was shown and the export succeeded.
    return shown && exported ? 0 : 1;
}

// ---- the parent ---------------------------------------------------------------

struct ServerProcess
{
    std::unique_ptr<QProcess> process;
    int port = 0;
};

// Starts one test server on port 0 with generated data and waits up to ten minutes for its "port
// N" line. The port stays 0 when the program doesn't start, exits or never prints that line.
ServerProcess startServer(const Sizes &sizes, const QString &program)
{
    ServerProcess server;
    server.process = std::make_unique<QProcess>();
    server.process->setProcessChannelMode(QProcess::SeparateChannels);
    server.process->start(program,
        { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--generate"), sizes.text() });
    if (!server.process->waitForStarted(10000))
        return server;
    QByteArray output;
    QDeadlineTimer deadline(600000);
    while (!deadline.hasExpired() && server.port == 0) {
        server.process->waitForReadyRead(1000);
        output += server.process->readAllStandardOutput();
        for (const QByteArray &line : output.split('\n')) {
            if (line.startsWith("port "))
                server.port = line.mid(5).trimmed().toInt();
        }
        if (server.process->state() != QProcess::Running)
            break;
    }
    return server;
}

// The requests of one refresh, as the client sends them: its log-in, the
// flow list and submit points, then the large ones.
QList<QByteArray> requests(const Sizes &share)
{
    // The same envelope wraps every body; the request files written from these feed curl.
    const QByteArray start
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
          "xmlns:ombrel=\"http://tempuri.org/ombrel.xsd\"><SOAP-ENV:Body>";
    const QByteArray end = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    QByteArray flowIds;
    // One flowIds element per flow of a server's share, named flow-1 to flow-N, for the submit
    // point and checkpoint requests.
    for (int i = 0; i < share.flows; ++i)
        flowIds += "<flowIds>flow-" + QByteArray::number(i + 1) + "</flowIds>";
    // Seven requests; the first four are the small ones that printTable sums into one row through
    // kSmallReplies.
    return { start + "<ombrel:GetStatus></ombrel:GetStatus>" + end,
        start + "<ombrel:CheckUserNameAndPass></ombrel:CheckUserNameAndPass>" + end,
        start + "<ombrel:GetFlowList07></ombrel:GetFlowList07>" + end,
        start + "<ombrel:GetSubmitPoints07>" + flowIds + "</ombrel:GetSubmitPoints07>" + end,
        start + "<ombrel:GetCheckPoints07>" + flowIds + "<withJobs>1</withJobs></ombrel:GetCheckPoints07>"
            + end,
        start + "<ombrel:GetLogData07><lastTime></lastTime></ombrel:GetLogData07>" + end,
        start + "<ombrel:GetProgressData><lastHours>10</lastHours></ombrel:GetProgressData>" + end };
}

struct CurlRun
{
    // Stays -1 when any curl fails, which main takes to mean no curl figure for the run.
    double seconds = -1;
    // Reply bytes of all servers together.
    qint64 bytes = 0;
    // The first server's replies, in the order asked: seconds to the
    // first byte and to the last.
    QList<double> firstByte;
    QList<double> whole;
};

// One curl per server, all at once (the client refreshes its servers in
// parallel); each posts the requests one after the other on one connection.
CurlRun curlRun(const QString &curl, const QList<int> &ports, const QStringList &requestFiles)
{
    CurlRun result;
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer clock;
    clock.start();
    for (const int port : ports) {
        QStringList args;
        const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        for (int i = 0; i < requestFiles.size(); ++i) {
            // --next begins a new request in the same curl call, each with its own options; the -w
            // line prints bytes, first-byte time and total time for each request.
            if (i > 0)
                args << QStringLiteral("--next");
            args << QStringLiteral("-s") << QStringLiteral("-u") << QStringLiteral("user:")
                 << QStringLiteral("-H") << QStringLiteral("Content-Type: text/xml; charset=utf-8")
                 << QStringLiteral("--data-binary") << QLatin1Char('@') + requestFiles.at(i)
                 << QStringLiteral("-o") << QStringLiteral("/dev/null") << QStringLiteral("-w")
                 << QStringLiteral("%{size_download} %{time_starttransfer} %{time_total}\\n") << url;
        }
        auto process = std::make_unique<QProcess>();
        process->start(curl, args);
        processes.push_back(std::move(process));
    }
    for (auto &process : processes) {
        // A timeout or a non-zero exit of any curl ends the run with seconds at -1.
        if (!process->waitForFinished(600000) || process->exitCode() != 0)
            return result;
        for (const QByteArray &line : process->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(' ');
            // Lines without exactly three fields, such as the empty last one, are skipped.
            if (fields.size() != 3)
                continue;
            result.bytes += fields.at(0).toLongLong();
            // Only the first server's per-reply times are kept, matching the client's stage
            // figures, which follow the first server too.
            if (&process == &processes.front()) {
                result.firstByte.append(fields.at(1).toDouble());
                result.whole.append(fields.at(2).toDouble());
            }
        }
    }
    result.seconds = clock.nsecsElapsed() / 1e9;
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    // Offscreen unless a platform is already set, so the pages can be shown without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ScaleStages::Application app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("VORNEX bench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_scale"));
    const QStringList args = app.arguments();
    // The same executable acts as the client when started with --client.
    if (args.contains(QStringLiteral("--client")))
        return clientRun(args);

    Sizes sizes;
    int servers = 1;
    int runs = 3;
    // Each flag takes the next argument, so a flag in last place is ignored; --servers and --runs
    // are at least 1.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--sizes") && !parseSizes(args.at(i + 1), &sizes)) {
            std::fprintf(stderr, "bench_scale: bad sizes\n");
            return 2;
        }
        if (args.at(i) == QLatin1String("--servers"))
            servers = qMax(1, args.at(i + 1).toInt());
        if (args.at(i) == QLatin1String("--runs"))
            runs = qMax(1, args.at(i + 1).toInt());
    }
    // A private home for the client's settings and files.
    QTemporaryDir home;
    // On Linux QSettings resolves its files under these, so settings land in the temporary folder,
    // which is removed at exit.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));

    const Sizes share = sizes.share(servers);
    const QString serverProgram = QStringLiteral(VORNEX_BIN_DIR "/vornex-testserver");
    std::vector<ServerProcess> processes;
    QList<int> ports;
    for (int i = 0; i < servers; ++i) {
        processes.push_back(startServer(share, serverProgram));
        // Any server that gives no port ends the bench with code 1.
        if (processes.back().port == 0) {
            std::fprintf(stderr, "bench_scale: the test server did not start\n");
            return 1;
        }
        ports.append(processes.back().port);
    }
    // The expected totals are the shares times the server count, which can fall below the
    // requested sizes after rounding down.
    const int logs = share.logs * servers;
    const int progress = share.progress * servers;
    const int jobs = share.jobs * servers;
    std::printf(
        "%d server(s), in all %d flows, %d checkpoints, %d jobs, %d log records, %d progress records\n",
        servers, share.flows * servers, share.checkPoints * servers, jobs, logs, progress);

    QStringList requestFiles;
    const QList<QByteArray> bodies = requests(share);
    // Each body goes to its own file in the private home, and curl reads it with @path.
    for (int i = 0; i < bodies.size(); ++i) {
        const QString path = home.filePath(QStringLiteral("request-%1.xml").arg(i));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bodies.at(i));
        requestFiles.append(path);
    }
    // An empty path skips curl in every run.
    const QString curl = BenchTools::curlPath();

    // Per run: the client's stage figures, curl's reply by reply.
    QList<QList<double>> stages, curlReplies;
    QList<double> shown, curlSeconds, loadStall, refreshStall, pageStall, exportStall, exportSeconds, peak,
        settled;
    qint64 replyBytes = 0;
    int failures = 0;
    QStringList clientArgs { QStringLiteral("--client") };
    for (const int port : std::as_const(ports))
        clientArgs << QString::number(port);
    clientArgs << QStringLiteral("--expect") << QString::number(logs) << QString::number(progress)
               << QString::number(jobs);
    // Curl and the client run one after the other, never together.
    for (int run = 0; run < runs; ++run) {
        if (!curl.isEmpty()) {
            const CurlRun fetched = curlRun(curl, ports, requestFiles);
            if (fetched.seconds >= 0) {
                curlSeconds.append(fetched.seconds);
                replyBytes = fetched.bytes;
                // First-byte times followed by whole times; printTable splits the list in half.
                curlReplies.append(fetched.firstByte + fetched.whole);
            }
        }
        const BenchTools::ProcessRun client
            = BenchTools::run(QCoreApplication::applicationFilePath(), clientArgs);
        // The client's output holds the stages line, then the result line; fields are read from
        // result onward.
        const int at = int(client.output.indexOf("result "));
        const QList<QByteArray> fields
            = at >= 0 ? client.output.mid(at).trimmed().split(' ') : QList<QByteArray>();
        // A run with a short result line or a 0 success flag counts as a failure and adds no
        // figures.
        if (fields.size() < 14 || fields.at(1) != "1") {
            ++failures;
            std::printf("  run %d: the client did not show every row (%s)\n", run + 1,
                client.output.trimmed().constData());
            continue;
        }
        // The stage figures are the text between "stages " (7 characters) and "result".
        const int stagesAt = int(client.output.indexOf("stages "));
        if (stagesAt >= 0) {
            QList<double> figures;
            for (const QByteArray &field :
                client.output.mid(stagesAt + 7, at - stagesAt - 7).trimmed().split(' '))
                figures.append(field.toDouble());
            stages.append(figures);
        }
        // Milliseconds become seconds here, and KiB become MiB below.
        shown.append(fields.at(2).toDouble() / 1000.0);
        loadStall.append(fields.at(3).toDouble());
        refreshStall.append(fields.at(4).toDouble());
        pageStall.append(fields.at(5).toDouble());
        exportStall.append(fields.at(6).toDouble());
        exportSeconds.append(fields.at(7).toDouble() / 1000.0);
        peak.append(fields.at(8).toDouble() / 1024.0);
        settled.append(fields.at(9).toDouble() / 1024.0);
        // curlSeconds.value gives -1 when it has no entry at this run's index.
        std::printf("  run %d: rows shown after %.2f s (curl %.2f s); stalls %s / %s / %s / %s ms; "
                    "peak %.0f MiB, settled %.0f MiB\n",
            run + 1, shown.last(), curlSeconds.value(run, -1), fields.at(3).constData(),
            fields.at(4).constData(), fields.at(5).constData(), fields.at(6).constData(), peak.last(),
            settled.last());
        std::fflush(stdout);
    }

    std::printf("\n%d run(s), min / median / max:\n", runs);
    std::printf("%-44s %s\n", "request to rows shown, s", qPrintable(BenchTools::spreadText(shown)));
    if (!curlSeconds.isEmpty()) {
        std::printf("%-44s %s\n", "curl, same requests to /dev/null, s",
            qPrintable(BenchTools::spreadText(curlSeconds)));
        BenchTools::printRatio("rows shown / curl", shown, curlSeconds);
    }
    std::printf(
        "%-44s %s\n", "longest stall while loading, ms", qPrintable(BenchTools::spreadText(loadStall, 0)));
    std::printf("%-44s %s\n", "longest stall while refreshing, ms",
        qPrintable(BenchTools::spreadText(refreshStall, 0)));
    std::printf("%-44s %s\n", "longest stall sorting and filtering, ms",
        qPrintable(BenchTools::spreadText(pageStall, 0)));
    std::printf("%-44s %s\n", "longest stall while exporting, ms",
        qPrintable(BenchTools::spreadText(exportStall, 0)));
    std::printf(
        "%-44s %s\n", "export of every message, s", qPrintable(BenchTools::spreadText(exportSeconds)));
    std::printf("%-44s %s\n", "peak RSS, MiB", qPrintable(BenchTools::spreadText(peak, 0)));
    std::printf("%-44s %s\n", "settled RSS, MiB", qPrintable(BenchTools::spreadText(settled, 0)));
    // The bytes of the last successful curl run, all servers together.
    std::printf("%-44s %.1f MiB\n", "reply bytes of one refresh", replyBytes / 1048576.0);
    // Prints nothing unless some run gave stage figures.
    ScaleStages::printTable(stages, curlReplies);

    // The servers are stopped only here, so every run fetches the same generated data.
    for (ServerProcess &server : processes) {
        server.process->terminate();
        server.process->waitForFinished(10000);
    }
    // The exit code counts the runs that failed.
    return failures;
}
