#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QTimer>

#include <functional>

class ServerConnection;
class ServerProxy;

// Where the time of a load goes, seen from outside the client's code: the
// GUI thread's events by kind, and the CPU time of the threads that read
// and convert the replies while the first server's update thread is in
// each of its fetches.
namespace ScaleStages {

enum Gui { Intake, Paint, OtherGui, GuiKinds };

// Times every event the GUI thread handles at the top of its loop.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
    void reset();
    double seconds(Gui kind) const { return m_ns[kind] / 1e9; }
    double longestMs(Gui kind) const { return m_longestNs[kind] / 1e6; }
    // When the proxy first took in a server's data, s since reset; -1 before.
    double firstTakeIn() const { return m_firstTakeInNs < 0 ? -1 : m_firstTakeInNs / 1e9; }

private:
    static Gui kindOf(const QObject *receiver, const QEvent *event);

    int m_depth = 0;
    QElapsedTimer m_clock;
    qint64 m_firstTakeInNs = -1;
    qint64 m_ns[GuiKinds] {};
    qint64 m_longestNs[GuiKinds] {};
};

// The stages of a load, in order: the first server's update thread in
// each of its fetches, then the rest until every row is shown.
enum { PhaseCount = 5 };
int phaseOf(const ServerProxy &proxy, const ServerConnection *connection);

struct Phase
{
    double wall = 0;
    double readingCpu = 0; // connection threads
    double convertingCpu = 0; // conversion threads
    double gui[GuiKinds] {};
};
enum { FiguresPerPhase = 3 + GuiKinds };

// Samples every 10 ms which phase the load is in and the CPU time of the threads by name;
// each interval goes to the phase seen at its start.
class Probe : public QObject
{
public:
    Probe(const Application *app, std::function<int()> phaseNow);

    void start();
    void stop();
    const QList<Phase> &phases() const { return m_phases; }

private:
    void tick();
    void threadCpu(double *reading, double *converting);

    const Application *m_app;
    std::function<int()> m_phaseNow;
    double m_lastGui[GuiKinds] {};
    QList<Phase> m_phases;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_phase = 0;
    double m_lastWall = 0;
    double m_lastReading = 0;
    double m_lastConverting = 0;
};

// The figures of each run as the client prints them: per phase wall s, CPU
// s of the reading and the converting threads and GUI s per kind, then per
// GUI kind its s and its longest event in ms, then the hand-over s; curl's
// first byte and whole reply s, reply by reply. Prints the medians with
// each stage's share.
void printTable(const QList<QList<double>> &runs, const QList<QList<double>> &curlRuns);

} // namespace ScaleStages
