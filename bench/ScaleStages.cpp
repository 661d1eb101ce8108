/*
 * Breaks the time from a refresh request to every row shown into stages, and prints their medians
 * across runs. Application wraps each top-level event of the GUI thread, sorts it into intake,
 * layout and paint, or other, and sums its duration and its longest one; it also marks when a
 * proxy timer first took data in. Probe samples every 10 ms the wall clock, the Linux per-thread
 * CPU counters of the reading and converting threads, and Application's GUI totals, and charges
 * each delta to the phase phaseOf reports. Reset Application and start Probe before the load, and
 * stop Probe after it; printTable later reads the flattened per-run figures by fixed offsets.
 */
#include "ScaleStages.h"

#include "BenchTools.h"
#include "ConnectionThread.h"
#include "ServerProxy.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <iterator>

namespace ScaleStages {

namespace {

// Labels indexed by phaseOf's return values, 0 to 4.
const char *const kPhases[PhaseCount] = { "log-in, flow list, submit points", "checkpoint reply", "log reply",
    "progress reply", "after the last reply, until rows shown" };
// curl's requests: the first ones go together.
constexpr int kSmallReplies = 4;
// Index 0 labels the first kSmallReplies replies summed into one row; each later label names one
// reply.
const char *const kReplies[] = { "log-in, flow list, submit points", "checkpoints", "log", "progress" };
const char *const kGui[GuiKinds] = { "model intake", "layout and paint", "other" };

// Median over runs of the figure at index at; a run too short to have that index adds 0, because
// QList::value returns a default-constructed value.
double median(const QList<QList<double>> &runs, int at)
{
    QList<double> values;
    for (const QList<double> &run : runs)
        values.append(run.value(at));
    return BenchTools::spread(values).median;
}

} // namespace

// Maps the first update thread's status text onto a phase: 1 to 3 for the three large fetches, 4
// once it has completed, finished or is no longer listed, and 0 otherwise, which covers the log-in
// and small requests. The same tr() calls are compared, so the match holds whatever translation is
// loaded.
int phaseOf(const ServerProxy &proxy, const ServerConnection *connection)
{
    // The thread is listed from the request until its data are taken in.
    const QList<ConnectionThread *> threads = proxy.updateThreads(connection);
    // The list is also empty after the last take-in, so every later tick lands in the last phase.
    if (threads.isEmpty())
        return PhaseCount - 1;
    const QString status = threads.first()->getStatusText();
    if (status == ConnectionThread::tr("(Checkpoints view)"))
        return 1;
    if (status == ConnectionThread::tr("(Messages view)"))
        return 2;
    if (status == ConnectionThread::tr("(Progress view)"))
        return 3;
    if (status == ConnectionThread::tr("has completed") || threads.first()->isFinished())
        return 4;
    return 0;
}

void printTable(const QList<QList<double>> &runs, const QList<QList<double>> &curlRuns)
{
    // Nothing is printed when no run gave stage figures.
    if (runs.isEmpty())
        return;
    // Offset of the per-kind GUI totals: with FiguresPerPhase 6 and five phases they start at 30,
    // with seconds and longest ms alternating, and the hand-over figure follows at 36.
    const int gui = FiguresPerPhase * PhaseCount;
    double total = 0;
    // The phase shares add to 100 % of this total; the GUI rows are shares of the same total.
    for (int phase = 0; phase < PhaseCount; ++phase)
        total += median(runs, FiguresPerPhase * phase);
    std::printf("\nwhere the time to rows shown goes (medians; the first server's update thread; s):\n");
    std::printf("  %-38s %7s %6s %8s %11s %7s %7s\n", "stage", "wall", "share", "reading", "converting",
        "GUI:", "paint");
    std::printf("  %-38s %7s %6s %8s %11s %7s %7s\n", "", "", "", "CPU", "CPU", "intake", "layout");
    for (int phase = 0; phase < PhaseCount; ++phase) {
        const int at = FiguresPerPhase * phase;
        const double wall = median(runs, at);
        std::printf("  %-38s %7.2f %5.0f%% %8.2f %11.2f %7.2f %7.2f\n", kPhases[phase], wall,
            total > 0 ? 100 * wall / total : 0, median(runs, at + 1), median(runs, at + 2),
            median(runs, at + 3 + Intake), median(runs, at + 3 + Paint));
    }
    std::printf("    hand-over to the GUI thread, thread's end to taking in: %.1f ms\n",
        1000 * median(runs, gui + 2 * GuiKinds));
    std::printf("  GUI thread until rows shown:\n");
    for (int kind = 0; kind < GuiKinds; ++kind) {
        const double seconds = median(runs, gui + 2 * kind);
        std::printf("    %-36s %7.2f %5.0f%%   longest event %.0f ms\n", kGui[kind], seconds,
            total > 0 ? 100 * seconds / total : 0, median(runs, gui + 2 * kind + 1));
    }
    if (curlRuns.isEmpty())
        return;
    std::printf("  curl, the first server's replies:\n");
    // Each curl run holds the first-byte times followed by the whole-reply times, so half its size
    // is the reply count; with seven requests, indices 7 to 13 are whole times.
    const int replies = int(curlRuns.first().size() / 2);
    double first = 0;
    for (int reply = 0; reply < kSmallReplies && reply < replies; ++reply)
        first += median(curlRuns, replies + reply);
    std::printf("    %-36s %7.2f\n", kReplies[0], first);
    // Replies from index 4 on map to kReplies[1] onward, and the bound stops at the end of the
    // label list.
    for (int reply = kSmallReplies; reply < replies && reply - kSmallReplies + 1 < int(std::size(kReplies));
         ++reply) {
        std::printf("    %-36s %7.2f        first byte after %.2f s\n", kReplies[reply - kSmallReplies + 1],
            median(curlRuns, replies + reply), median(curlRuns, reply));
    }
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

// Returns what QApplication::notify returns; the counting never changes how an event is
// dispatched.
bool Application::notify(QObject *receiver, QEvent *event)
{
    // Nested events belong to the one that sent them.
    if (m_depth > 0 || QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    const Gui kind = kindOf(receiver, event);
    QElapsedTimer clock;
    clock.start();
    // m_depth is raised around the dispatch so that nested notify calls skip timing.
    ++m_depth;
    const bool done = QApplication::notify(receiver, event);
    --m_depth;
    const qint64 ns = clock.nsecsElapsed();
    // Only a timer owned by a ServerProxy sets the take-in time, and only once per reset;
    // subtracting ns puts the mark at the event's start on m_clock, not at its end.
    if (m_firstTakeInNs < 0 && kind == Intake && qobject_cast<const QTimer *>(receiver)
        && qobject_cast<const ServerProxy *>(receiver->parent()))
        m_firstTakeInNs = m_clock.nsecsElapsed() - ns;
    m_ns[kind] += ns;
    m_longestNs[kind] = qMax(m_longestNs[kind], ns);
    return done;
}

// Starts the clock that firstTakeIn is measured on and clears every total; call it before each
// load.
void Application::reset()
{
    m_clock.start();
    m_firstTakeInNs = -1;
    for (int kind = 0; kind < GuiKinds; ++kind) {
        m_ns[kind] = 0;
        m_longestNs[kind] = 0;
    }
}

// Sorts by event type first; only timer and queued-call events look at the receiver.
Gui Application::kindOf(const QObject *receiver, const QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Polish:
    case QEvent::PolishRequest:
        return Paint;
    case QEvent::Timer:
    case QEvent::MetaCall: {
        // The proxy's and the models' timers take data in; the views'
        // own timers lay out and repaint.
        const QObject *owner = qobject_cast<const QTimer *>(receiver) ? receiver->parent() : receiver;
        if (qobject_cast<const ServerProxy *>(owner) || qobject_cast<const QAbstractItemModel *>(owner))
            return Intake;
        // Any item view among the receiver's ancestors makes the event count as layout and paint.
        for (const QObject *o = receiver; o; o = o->parent()) {
            if (qobject_cast<const QAbstractItemView *>(o))
                return Paint;
        }
        return OtherGui;
    }
    default:
        return OtherGui;
    }
}

// m_phases is sized to PhaseCount up front, so phaseNow must return 0 to PhaseCount - 1.
Probe::Probe(const Application *app, std::function<int()> phaseNow)
    : m_app(app)
    , m_phaseNow(std::move(phaseNow))
    , m_phases(PhaseCount)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &Probe::tick);
}

// Takes a baseline of every counter so that the first tick charges only what happened after start;
// the phase restarts at 0.
void Probe::start()
{
    m_clock.start();
    m_lastWall = 0;
    threadCpu(&m_lastReading, &m_lastConverting);
    for (int kind = 0; kind < GuiKinds; ++kind)
        m_lastGui[kind] = m_app->seconds(Gui(kind));
    m_phase = 0;
    m_timer.start();
}

void Probe::stop()
{
    // A last tick charges the interval since the previous sample before the timer stops.
    tick();
    m_timer.stop();
}

// Each tick adds the deltas since the previous tick to the phase held in m_phase, and only then
// advances it.
void Probe::tick()
{
    const double wall = m_clock.nsecsElapsed() / 1e9;
    double reading = 0;
    double converting = 0;
    threadCpu(&reading, &converting);
    Phase &phase = m_phases[m_phase];
    phase.wall += wall - m_lastWall;
    // A thread that ended since takes its time with it.
    phase.readingCpu += qMax(0.0, reading - m_lastReading);
    phase.convertingCpu += qMax(0.0, converting - m_lastConverting);
    for (int kind = 0; kind < GuiKinds; ++kind) {
        const double gui = m_app->seconds(Gui(kind));
        // GUI seconds only grow between resets, so these deltas need no clamp.
        phase.gui[kind] += gui - m_lastGui[kind];
        m_lastGui[kind] = gui;
    }
    m_lastWall = wall;
    m_lastReading = reading;
    m_lastConverting = converting;
    // The phases come in order; before the thread shows it is still the first.
    m_phase = qMax(m_phase, m_phaseNow());
}

// Adds to the two values passed in the CPU seconds of the threads of this process, found by name
// under Linux /proc.
void Probe::threadCpu(double *reading, double *converting)
{
    // Names are read each time: a thread starts with its maker's name.
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll();
        // The kernel cuts thread names to 15 bytes, so the longer name is matched by its first 15.
        double *sum = name.startsWith("ConnectionThrea") ? reading
            : name.startsWith("LogConversion")           ? converting
                                                         : nullptr;
        if (!sum)
            continue;
        QFile stat(tasks + task + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            *sum += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
}

} // namespace ScaleStages
