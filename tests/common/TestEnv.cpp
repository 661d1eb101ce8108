/*
 * Gives each test process a private home folder and a few measurement helpers. isolateHome makes a
 * fresh folder with mkdtemp, points HOME, the XDG variables, TMPDIR and the working folder into
 * it, and registers removeHome with atexit. At exit, removeHome deletes the folder unless keepHome
 * has set g_keep first. g_home is shared by homeDir, useDesktopScreen and removeHome, so
 * isolateHome must run before any of them. threadCpuMs reads the thread's CPU clock, and
 * peakMemoryKiB reads VmHWM from /proc/self/status, which resetPeakMemory resets through
 * clear_refs.
 */
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <time.h>

namespace {

// Stays empty until isolateHome runs, and removeHome then does nothing.
QString g_home;
// Set only by keepHome and read only at exit, by removeHome.
bool g_keep = false;

void removeHome()
{
    if (g_home.isEmpty())
        return;
    if (g_keep) {
        std::fprintf(stderr, "test home kept at %s\n", qPrintable(g_home));
        return;
    }
    // This runs from atexit after main has returned, so nothing in the test still uses the folder.
    QDir(g_home).removeRecursively();
}

QByteArray makeTempDir(const char *name)
{
    // mkdtemp fills in the six trailing X in place, so the buffer must be writable, which is why
    // pattern.data() is passed. For example, a test named tst_x gets a folder such as
    // <tmp>/vornex-tst_x-Ab12Cd.
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/vornex-" + name + "-XXXXXX";
    char *made = mkdtemp(pattern.data());
    if (!made) {
        std::perror("mkdtemp");
        // The process exits with code 2, because no test can run without its isolated home.
        std::exit(2);
    }
    return QByteArray(made);
}

} // namespace

namespace TestEnv {

void useDesktopScreen()
{
    const QString config = g_home + QStringLiteral("/screen.json");
    QFile file(config);
    // The platform is changed only when it is already plain offscreen and the whole JSON could be
    // written. Otherwise the environment stays as it was and Qt keeps its default screen.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen" || !file.open(QIODevice::WriteOnly)
        || file.write(R"({"windowFrameMargins": false, "screens": [{"name": "Screen", "x": 0, "y": 0,
            "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96}]})")
            < 0)
        return;
    // The configfile option makes the offscreen plugin read its screens from the file written
    // above.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
}

void isolateHome(int argc, char **argv)
{
    Q_UNUSED(argc);
    // A peer that closes mid-transfer must fail the call, not kill the test.
    ::signal(SIGPIPE, SIG_IGN);

    // VORNEX_TEST_NAME overrides the folder tag. Without it, argv[0] "/build/tst_foo" gives
    // "tst_foo".
    QByteArray name = qgetenv("VORNEX_TEST_NAME");
    if (name.isEmpty())
        name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toLocal8Bit();
    const QByteArray home = makeTempDir(name.constData());
    g_home = QString::fromLocal8Bit(home);

    const QByteArray runtime = home + "/runtime";
    QDir().mkpath(QString::fromLocal8Bit(runtime));
    // The runtime folder is made owner-only (0700), the mode that Qt's QStandardPaths checks for a
    // runtime folder.
    QFile::setPermissions(QString::fromLocal8Bit(runtime),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_RUNTIME_DIR", runtime);
    // System-scope folders point into the home too, so a test never reads
    // or writes the machine's /etc/xdg or /usr/share.
    qputenv("XDG_CONFIG_DIRS", home + "/etc-xdg");
    qputenv("XDG_DATA_DIRS", home + "/usr-share");
    qputenv("TMPDIR", home + "/tmp");
    // Only the temp folder is created here. The config, data and cache folders are left for
    // whoever writes to them.
    QDir().mkpath(QString::fromLocal8Bit(home + "/tmp"));
    // ctest starts each test in the build tree: a file written by a relative
    // name lands in this run's home instead.
    QDir::setCurrent(g_home);
    // This is registered only after the home exists, so removeHome never sees a half-made state.
    std::atexit(removeHome);
}

QString homeDir()
{
    return g_home;
}

QString binDir()
{
    return QString::fromLocal8Bit(qgetenv("VORNEX_BIN_DIR"));
}

void keepHome()
{
    g_keep = true;
}

qint64 threadCpuMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // For example, 2 s and 345678901 ns give 2345 ms; anything below a millisecond is dropped.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing "5" resets VmHWM to the current resident size. If the file cannot be
    // opened, the peak keeps counting from process start.
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace TestEnv
