/*
 * Tests the client's main window inside a test application object that has its own single-instance
 * id, with a TestDesktop that redirects both application-data folders into the test home and
 * records the paths it is asked to open. init() clears the settings and the recorded paths before
 * every test, so no test sees geometry or data-folder keys left by another. The tests cover
 * seeding the user data folder from the all-users folder, including its permissions and notes,
 * restoring and falling back on the saved window geometry, and saving it on close. They also cover
 * the status line, the page list and its icons, the About, Help and Preferences commands, and the
 * message from a second start. Commands that open modal dialogs run under a ModalCloser, which
 * closes each dialog from its timer so the triggering call returns.
 */
#include "ClientNames.h"
#include "Desktop.h"
#include "ListPageSelection.h"
#include "LocalPeer.h"
#include "MainWindow.h"
#include "PreferencesDialog.h"
#include "QtSingleWinApplication.h"
#include "ServerConnection.h"
#include "ServerProxy.h"
#include "SplashScreen.h"
#include "StatusLine.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "WrapLabel.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// Masks the mode to its permission bits, so a regular file reported as 0100600 yields 0600. lstat
// reports a link's own mode, and a failed call yields 07777, which differs from every mode the
// tests expect, so a missing path fails its check.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// The program's application object under a test id, so this run never
// meets a client the developer has open.
class TestApplication : public QtSingleWinApplication
{
public:
    // The fixed id is the one the second-start test hands to LocalPeer, so that peer reaches this
    // process.
    TestApplication(int &argc, char **argv)
        : QtSingleWinApplication(QStringLiteral("VORNEXclient test instance"), argc, argv)
    { }
};

// Points both data folders at the test home, and openWithHandler reports success without opening
// anything, so tests can inspect the list of opened paths.
class TestDesktop : public Desktop
{
public:
    QString appDataFolder() const override { return user; }
    QString commonAppDataFolder() const override { return common; }
    bool openWithHandler(const QString &path) override
    {
        opened.append(path);
        return true;
    }

    QString user;
    QString common;
    QStringList opened;
};

TestApplication *application()
{
    // The test main makes a TestApplication the application object, so this cast holds for the
    // whole run.
    return static_cast<TestApplication *>(QCoreApplication::instance());
}

// Closes every modal dialog that turns up while it lives, noting its
// class: the call under test runs the dialog's own event loop. It acts only
// once that loop runs and the dialog is visible: showing a splash-type window
// runs pending events, and a dialog closed then leaves exec() waiting on a
// hidden window. A loop left waiting that way is ended after a bound, noted
// as "stuck", so the test fails instead of hanging.
class ModalCloser
{
public:
    // Records the loop level at construction; poll() acts only when a deeper loop runs, which is
    // the dialog's exec().
    ModalCloser()
        : m_level(QThread::currentThread()->loopLevel())
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { poll(); });
        m_timer.start(kPollMs);
    }
    QStringList seen() const { return m_seen; }

private:
    void poll()
    {
        // Outside a nested loop the idle count restarts, so the stuck bound only measures time
        // spent inside a dialog's loop.
        if (QThread::currentThread()->loopLevel() <= m_level) {
            m_idle = 0;
            return;
        }
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            dialog && dialog->isVisible()) {
            m_seen.append(QString::fromLatin1(dialog->metaObject()->className()));
            dialog->reject();
            m_idle = 0;
            return;
        }
        // With 20 ms polls and a 10000 ms bound, 500 polls in a row without a visible dialog end
        // in the stuck branch.
        if (++m_idle * kPollMs < kStuckMs)
            return;
        m_idle = 0;
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            // Hiding ends exec(), so a hidden dialog is shown to be closed.
            if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isModal()) {
                m_seen.append(QStringLiteral("stuck"));
                dialog->show();
                dialog->reject();
            }
        }
    }

    static constexpr int kPollMs = 20;
    static constexpr int kStuckMs = 10000;
    // Loop level of the constructing thread when the closer was made, which is the baseline for a
    // nested loop.
    const int m_level;
    int m_idle = 0;
    QTimer m_timer;
    QStringList m_seen;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void dataFolderAndApplicationPath_data();
    void dataFolderAndApplicationPath();
    void geometryRestoredInsideThePrimaryScreen();
    void geometryFallsBackToMaximised_data();
    void geometryFallsBackToMaximised();
    void closingSavesPositionAndSize();
    void statusLineAndServerConnections();
    void pageListHoldsHelpAndAbout();
    void aboutShowsTheSplashPicture();
    void helpOpensTheDocumentOnlyWhenPresent();
    void preferencesCommand();
    void wakeUpMessageBringsTheWindowForward();

private:
    TestDesktop m_desktop;
};

// The names are set first, so a default QSettings here reads and writes the same file as the
// client does. The desktop is installed before any MainWindow exists.
void TestMainWindow::initTestCase()
{
    QCoreApplication::setOrganizationName(ClientNames::organizationName());
    QCoreApplication::setApplicationName(ClientNames::applicationName());
    m_desktop.user = TestEnv::homeDir() + QStringLiteral("/appdata");
    m_desktop.common = TestEnv::homeDir() + QStringLiteral("/common-appdata");
    Desktop::setInstance(&m_desktop);
}

void TestMainWindow::cleanupTestCase()
{
    // Cleared before m_desktop, a member of this object, is destroyed.
    Desktop::setInstance(nullptr);
}

void TestMainWindow::init()
{
    // Every test starts with empty settings; with no saved geometry the window opens maximised.
    QSettings().clear();
    m_desktop.opened.clear();
}

void TestMainWindow::dataFolderAndApplicationPath_data()
{
    QTest::addColumn<bool>("unreadableSeed");
    QTest::addColumn<bool>("readOnly");
    // Unreadable files besides the first.
    QTest::addColumn<int>("moreUnreadable");
    // A folder that holds the unreadable file, listed but not searchable.
    QTest::addColumn<QString>("lockedFolder");
    // Columns in order: unreadable first file, read-only folder, extra unreadable files, locked
    // subfolder path (empty for none).
    QTest::newRow("seeded") << false << false << 0 << QString();
    // The rest is copied, and the window says once what was not.
    QTest::newRow("unreadable file in the all-users folder") << true << false << 0 << QString();
    QTest::newRow("folder that cannot be searched in the all-users folder")
        << true << false << 0 << QStringLiteral("/locked");
    // Named in a line that leaves the page list whole.
    QTest::newRow("many unreadable files in the all-users folder") << true << false << 300 << QString();
    // An earlier run's folder, on a file system mounted read-only.
    QTest::newRow("read-only data folder") << false << true << 0 << QString();
}

void TestMainWindow::dataFolderAndApplicationPath()
{
    QFETCH(bool, unreadableSeed);
    QFETCH(bool, readOnly);
    QFETCH(int, moreUnreadable);
    QFETCH(QString, lockedFolder);
    // Both folders are removed so every row starts without any earlier copy.
    QVERIFY(QDir(m_desktop.user).removeRecursively() && QDir(m_desktop.common).removeRecursively());
    const QString seed = m_desktop.common + QStringLiteral("/Marvolt Software/VORNEXclient");
    QVERIFY(QDir().mkpath(seed));
    // A readable file that must arrive in the user folder in every row.
    QFile cache(seed + QStringLiteral("/localhost#51008.xml"));
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.write("<server/>");
    cache.close();
    // With lockedFolder "/locked" this gives seed + "/locked/secret.xml"; when it is empty, the
    // file sits directly in the seed folder.
    const QString secret = seed + lockedFolder + QStringLiteral("/secret.xml");
    // Mode 0 makes the file unreadable; rows without an unreadable seed pass through the left side
    // of the test.
    QVERIFY(!unreadableSeed || (TestFiles::writeFile(secret, "<s/>") && ::chmod(qPrintable(secret), 0) == 0));
    // Mode 0444 leaves the folder listable but not searchable, so the file inside can be seen and
    // not opened.
    QVERIFY(lockedFolder.isEmpty() || ::chmod(qPrintable(seed + lockedFolder), 0444) == 0);
    // The 300-file row creates unread-0 to unread-299, all with mode 0, which makes the note long.
    for (int i = 0; i < moreUnreadable; ++i)
        QVERIFY(TestFiles::writeFile(seed + QStringLiteral("/unread-%1").arg(i), "")
            && ::chmod(qPrintable(seed + QStringLiteral("/unread-%1").arg(i)), 0) == 0);
    const QString expected = m_desktop.user + QStringLiteral("/Marvolt Software/VORNEXclient");
    const QByteArray folder = QFile::encodeName(expected);
    // The read-only row builds the folder an earlier run would have left, with the cache already
    // copied, before it is mounted.
    QVERIFY(!readOnly
        || (QDir().mkpath(expected)
            && QFile::copy(cache.fileName(), expected + QStringLiteral("/localhost#51008.xml"))));
    // Detaches the mount on every exit, a failed check included; in rows with nothing mounted the
    // call fails and its result is ignored.
    const auto unmount = qScopeGuard([&] { ::umount2(folder.constData(), MNT_DETACH); });
    // Binds the folder onto itself, then remounts that bind read-only; both steps need privileges,
    // so the row is skipped without them.
    if (readOnly
        && (::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0
            || ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
        QSKIP("No file system can be mounted here.");

    // Private under the usual umask: the settings file from its first
    // write, the data folder and its parent.
    const mode_t oldMask = ::umask(022);
    // The settings file is deleted so the window creates it, and the mode of its first write is
    // what gets checked.
    const QString settingsFile = QSettings().fileName();
    QFile::remove(settingsFile);
    QVERIFY(!QFileInfo::exists(settingsFile));
    std::unique_ptr<MainWindow> window;
    {
        const TestFiles::PermissionsChecked checked;
        window = std::make_unique<MainWindow>();
    }
    ::umask(oldMask);
    // The client records the user data folder, not the all-users one, as its path.
    QCOMPARE(QSettings().value(QStringLiteral("General/ApplicationPath")).toString(), expected);
    QVERIFY(QFileInfo::exists(expected + QStringLiteral("/localhost#51008.xml")));
    // Only the fully seeded row, readable and writable, ends without a note.
    QCOMPARE(window->dataFolderNote().isEmpty(), !unreadableSeed && !readOnly);
    // The note names the unreadable file by its native path exactly when one exists.
    QCOMPARE(window->dataFolderNote().contains(QDir::toNativeSeparators(secret)), unreadableSeed);
    // It leaves the page list whole.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Any wrap label that shows the note must lie clear of the page list.
    for (const QLabel *note : window->findChildren<Client::WrapLabel *>())
        QVERIFY(note->text() != window->dataFolderNote()
            || !note->geometry().intersects(window->findChild<QListWidget *>()->geometry()));
    // The umask of 022 would give 0644 and 0755, so 0600 and 0700 show the client sets these modes
    // itself.
    QCOMPARE(modeOf(settingsFile), mode_t(0600));
    QCOMPARE(modeOf(QFileInfo(settingsFile).absolutePath()), mode_t(0700));
    // In the read-only row the test made the folders under the default umask, so their modes say
    // nothing about the client.
    QVERIFY(readOnly || modeOf(expected) == mode_t(0700));
    QVERIFY(readOnly || modeOf(QFileInfo(expected).absolutePath()) == mode_t(0700));

    // Written at every start, also when the folder already exists.
    QSettings().remove(QStringLiteral("General/ApplicationPath"));
    // With the folder already present, only the read-only row still gets a note.
    MainWindow again;
    QCOMPARE(QSettings().value(QStringLiteral("General/ApplicationPath")).toString(), expected);
    QCOMPARE(again.dataFolderNote().isEmpty(), !readOnly);
}

void TestMainWindow::geometryRestoredInsideThePrimaryScreen()
{
    QSettings settings;
    settings.setValue(QStringLiteral("Layout/Main Window/Position"), QPoint(40, 50));
    settings.setValue(QStringLiteral("Layout/Main Window/Size"), QSize(900, 500));
    MainWindow window;
    QCOMPARE(window.pos(), QPoint(40, 50));
    QCOMPARE(window.size(), QSize(900, 500));
    QVERIFY(!(window.windowState() & Qt::WindowMaximized));

    // A size kept from a larger monitor fits this screen, its place kept
    // as far as the room allows.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // Too big by 520 x 200, the size shrinks to the room and the position moves to its top-left.
    settings.setValue(QStringLiteral("Layout/Main Window/Size"), room.size() + QSize(520, 200));
    MainWindow large;
    QCOMPARE(QRect(large.pos(), large.size()), room);
    // At x = 40 a window 20 px narrower than the room runs 20 px past it; on a room 1280 wide
    // starting at 0 it moves to x = 20 and keeps y = 50.
    settings.setValue(QStringLiteral("Layout/Main Window/Size"), QSize(room.width() - 20, 500));
    MainWindow wide;
    QCOMPARE(QRect(wide.pos(), wide.size()), QRect(room.left() + 20, 50, room.width() - 20, 500));
}

void TestMainWindow::geometryFallsBackToMaximised_data()
{
    QTest::addColumn<QVariant>("position");
    QTest::addColumn<QVariant>("size");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QTest::newRow("nothing saved") << QVariant() << QVariant();
    QTest::newRow("corner of the screen") << QVariant(screen.topLeft()) << QVariant(QSize(500, 400));
    // A window placed at the rightmost pixel cannot show its 500 px width.
    QTest::newRow("right edge") << QVariant(QPoint(screen.right(), 100)) << QVariant(QSize(500, 400));
    QTest::newRow("off the screen") << QVariant(QPoint(screen.right() + 300, 100))
                                    << QVariant(QSize(500, 400));
    QTest::newRow("position without size") << QVariant(QPoint(40, 50)) << QVariant();
    QTest::newRow("position with invalid size") << QVariant(QPoint(40, 50)) << QVariant(QSize(-1, -1));
    QTest::newRow("position with empty size") << QVariant(QPoint(40, 50)) << QVariant(QSize(0, 300));
    QTest::newRow("garbage size") << QVariant(QPoint(40, 50)) << QVariant(QStringLiteral("big"));
}

void TestMainWindow::geometryFallsBackToMaximised()
{
    QFETCH(QVariant, position);
    QFETCH(QVariant, size);
    QSettings settings;
    if (position.isValid())
        settings.setValue(QStringLiteral("Layout/Main Window/Position"), position);
    if (size.isValid())
        settings.setValue(QStringLiteral("Layout/Main Window/Size"), size);
    // Flushed so that the window's own QSettings reads these values.
    settings.sync();
    MainWindow window;
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    // Without a window manager to maximise it, it still covers the screen.
    QCOMPARE(window.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
}

void TestMainWindow::closingSavesPositionAndSize()
{
    {
        MainWindow window;
        // Leaves the maximised state that empty settings give, so the move and resize become the
        // geometry that is saved.
        window.setWindowState(Qt::WindowNoState);
        window.move(60, 70);
        window.resize(920, 510);
        // Called directly, because this is where the geometry is written.
        window.OnLastWindowClosed();
    }
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("Layout/Main Window/Position")).toPoint(), QPoint(60, 70));
    QCOMPARE(settings.value(QStringLiteral("Layout/Main Window/Size")).toSize(), QSize(920, 510));
    MainWindow next;
    QCOMPARE(next.pos(), QPoint(60, 70));
    QCOMPARE(next.size(), QSize(920, 510));
}

void TestMainWindow::statusLineAndServerConnections()
{
    MainWindow window;
    const ServerProxyPtr proxy = window.serverProxy();
    QVERIFY(proxy);
    QVERIFY(window.statusLine());
    // Below the row of page list and page.
    QLayout *column = window.pageList()->layout();
    // The status line is the last item of the page list's layout.
    QCOMPARE(column->itemAt(column->count() - 1)->widget(), window.statusLine());

    // Nothing listens on port 1, so the connection only keeps trying; closing the window must
    // still stop it.
    ServerConnection *connection = proxy->getConnection(
        proxy->addConnection(QStringLiteral("user"), QString(), QStringLiteral("127.0.0.1"), 1));
    window.OnLastWindowClosed();
    // Closing stopped the connection's work before the window goes.
    QVERIFY(connection->isStopRequested());
}

void TestMainWindow::pageListHoldsHelpAndAbout()
{
    MainWindow window;
    QListWidget *list = window.pageList()->listWidget();
    QCOMPARE(window.centralWidget(), window.pageList());
    QCOMPARE(window.windowTitle(), QStringLiteral("VORNEXclient"));
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        texts.append(list->item(row)->text());
        // The icons are compiled in.
        QVERIFY2(!list->item(row)->icon().pixmap(32, 32).isNull(), qPrintable(list->item(row)->text()));
    }
    // Help and About are the last two pages, whatever comes before them.
    QCOMPARE(texts.mid(texts.size() - 2), QStringList({ QStringLiteral("Help"), QStringLiteral("About") }));
    // Every listed image must load from the compiled-in resources.
    for (const char *name : { "img_Connections_32.png", "img_SubmitPoints_32.png", "img_Checkpoints_32.png",
             "img_Progress_32.png", "img_Logs_32.png", "img_Help_32.png", "img_About_32.png",
             "img_ExportLogs.png", "img_ClearLogs.png" }) {
        const QString path = QStringLiteral(":/Dovelin/Images/") + QLatin1String(name);
        QVERIFY2(!QIcon(path).pixmap(32, 32).isNull(), name);
    }
    QCOMPARE(QImage(QStringLiteral(":/Dovelin/Images/OmbrelSplash.png")).size(), QSize(500, 425));
}

void TestMainWindow::aboutShowsTheSplashPicture()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ModalCloser closer;
    // The splash opens as a modal dialog; the closer ends it and records its class.
    window.aboutAction()->trigger();
    QVERIFY(closer.seen().contains(QStringLiteral("SplashScreen")));
    // A freshly built splash reports the fixed version text.
    QCOMPARE(SplashScreen().versionText(), QStringLiteral("VORNEXclient 07 update 5"));
}

void TestMainWindow::helpOpensTheDocumentOnlyWhenPresent()
{
    MainWindow window;
    // The test tree holds no help document, so the desktop handler must not be called.
    window.helpIndexAction()->trigger();
    QCOMPARE(m_desktop.opened, QStringList());
    // Told, not silent.
    QMessageBox *box = window.findChild<QMessageBox *>(QStringLiteral("shellWarning"));
    QVERIFY(box);
    QVERIFY2(box->text().contains(QStringLiteral("vornex_help.htm")), qPrintable(box->text()));
    // Closed here so the box does not outlive the test.
    box->accept();
}

void TestMainWindow::preferencesCommand()
{
    // Only this exact pair counts; changing either value is refused.
    QVERIFY(QtSingleWinApplication::isPreferencesCommand(0x112, 0xE001));
    QVERIFY(!QtSingleWinApplication::isPreferencesCommand(0x112, 0xE003));
    QVERIFY(!QtSingleWinApplication::isPreferencesCommand(0x112, 0xE000));
    QVERIFY(!QtSingleWinApplication::isPreferencesCommand(0x111, 0xE001));

    // Before the window exists the command does nothing.
    QVERIFY(!application()->systemCommand(0x112, 0xE001));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Registers the window for the commands; reset at the end so later tests never reach a
    // destroyed window.
    application()->setMainWindow(&window);
    {
        ModalCloser closer;
        // The call still returns false, yet the preferences dialog was opened.
        QVERIFY(!application()->systemCommand(0x112, 0xE001));
        QCOMPARE(closer.seen().value(0), QStringLiteral("PreferencesDialog"));
    }

    // Linux has no window menu: the command sits in the page list's context
    // menu and on the desktop's shortcut, under the same untranslated label.
    QAction *action = window.preferencesAction();
    QCOMPARE(action->text(), QStringLiteral("Preferences"));
    QVERIFY(window.pageList()->listWidget()->actions().contains(action));
    QCOMPARE(window.pageList()->listWidget()->contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(!action->shortcut().isEmpty());
    // Key events go to the active window, so the shortcut needs it active.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ModalCloser closer;
    QTest::keySequence(&window, action->shortcut());
    QCOMPARE(closer.seen().value(0), QStringLiteral("PreferencesDialog"));
    application()->setMainWindow(nullptr);
}

void TestMainWindow::wakeUpMessageBringsTheWindowForward()
{
    QVERIFY(application()->initialize(true));
    // A second call on the same application still succeeds.
    QVERIFY(application()->initialize(true));
    MainWindow window;
    application()->setMainWindow(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setWindowState(window.windowState() | Qt::WindowMinimized);
    QVERIFY(window.windowState() & Qt::WindowMinimized);
    QSignalSpy received(application(), &QtSingleApplication::messageReceived);

    // A second start, on a thread of its own so this loop can answer.
    std::atomic<int> result { -1 };
    std::unique_ptr<QThread> second(QThread::create([&result] {
        const LocalPeer peer(QStringLiteral("VORNEXclient test instance"));
        result = peer.sendMessage(QStringLiteral("VORNEXclient_check"), 5000) ? 1 : 0;
    }));
    second->start();
    // 6000 ms outlasts the send's own 5000 ms timeout, so a failed send ends as 0 and not as a
    // test timeout.
    QTRY_VERIFY_WITH_TIMEOUT(result.load() >= 0, 6000);
    second->wait();
    QCOMPARE(result.load(), 1);
    QCOMPARE(received.count(), 1);
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    // It comes back maximised, because no geometry was saved after init() cleared the settings.
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    application()->setMainWindow(nullptr);
}

// Runs the tests inside a TestApplication on the desktop screen the test environment provides.
VORNEX_TEST_MAIN_SET_UP(TestMainWindow, TestApplication, TestEnv::useDesktopScreen())
#include "tst_mainwindow.moc"
