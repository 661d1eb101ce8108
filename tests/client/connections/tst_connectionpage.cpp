/*
 * Drives the client's connection page through Qt Test. Each test builds a Fixture, which makes a
 * ServerProxy and a ConnectionPage over it and puts the page's table model and sort model under
 * QAbstractItemModelTester, then acts through the page's buttons, form widgets and settings. State
 * carries between tests only through QSettings, which init clears before every test, and through
 * the local-server announcement, which lives in system-scope settings and a preferences file under
 * the test home folder. Several tests open two Fixtures one after the other, so what the first
 * page saves is what the second loads, as in two runs of the program. Tests that need a live
 * server start one and read its journal of operations.
 */
#include "BaseWidget.h"
#include "ConnectionNames.h"
#include "ConnectionPage.h"
#include "ConnectionStore.h"
#include "ConnectionTableModel.h"
#include "ConnectionView.h"
#include "HeaderLabel.h"
#include "LocalServerLookup.h"
#include "ServerConnection.h"
#include "ServerProxy.h"
#include "ServerTestSupport.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTreeView>
#include <QtTest>

#include <memory>

using Client::ConnectionPage;
using Client::ConnectionStore;
using Client::LocalServerLookup;
using namespace ServerTest;

using TestFiles::settingsFile;

namespace {

// Not ASCII, and '<' as a settings or XML writer might mangle it.
const QString kPassword = QStringLiteral("p\u00e4<\u00df \u20ac\u65e5&");

// A page over a proxy of its own, with both models under the tester. The
// page goes first, as in the program (it saves on the way out).
struct Fixture
{
    // Declared first, so it is destroyed after the page and testers that reach it through the
    // page.
    ServerProxyPtr proxy { new ServerProxy };
    std::unique_ptr<ConnectionPage> page;
    std::unique_ptr<QAbstractItemModelTester> modelTester;
    std::unique_ptr<QAbstractItemModelTester> sortTester;

    // The testers are built after the page because they need its models; QtTest reporting mode
    // turns any breach of the model contract into a test failure.
    Fixture()
    {
        page = std::make_unique<ConnectionPage>(proxy);
        modelTester = std::make_unique<QAbstractItemModelTester>(
            page->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        sortTester = std::make_unique<QAbstractItemModelTester>(
            page->sortModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    // Explicit order: the testers go before the page whose models they watch, then the page, which
    // saves while the proxy still exists.
    ~Fixture()
    {
        sortTester.reset();
        modelTester.reset();
        page.reset();
    }
    // Indexes the proxy's own list of connections, not the sorted order the table shows.
    ServerConnection *connection(int row) const { return proxy->getConnection(row); }
};

// Clears the user-scope settings named in initTestCase and the local server's system-scope
// settings, so no saved connection or announced folder leaks into the next test.
void clearSettings()
{
    QSettings().clear();
    QSettings(QSettings::SystemScope, ConnectionNames::localServerOrganization(),
        ConnectionNames::localServerApplication())
        .clear();
}

// The local server's system-wide settings point at a folder holding a
// preferences file with this content (none when content is null).
void announceLocalServer(const QString &content)
{
    const QString folder = TestEnv::homeDir() + QStringLiteral("/local-server");
    QDir().mkpath(folder);
    // Removing the file first means null content leaves no file, even when an earlier test wrote
    // one.
    QFile::remove(folder + QStringLiteral("/settingsNew.xml"));
    if (!content.isNull()) {
        QFile file(folder + QStringLiteral("/settingsNew.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
    }
    QSettings system(QSettings::SystemScope, ConnectionNames::localServerOrganization(),
        ConnectionNames::localServerApplication());
    // sync writes the folder to disk before the page or lookup that runs next reads it.
    system.setValue(ConnectionNames::localServerFolderKey(), folder);
    system.sync();
}

// Builds a preferences document with an unrelated key beside an OmbrelPort entry holding port
// verbatim; portValues returns that text untrimmed, e.g. " 8080\n", and parsePort turns it into
// 8080.
QString preferences(const QString &port)
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n<UserPreferences>\n  <Group>\n"
                          "    <UserPreference QSettingsKey=\"Other\">7</UserPreference>\n"
                          "    <UserPreference QSettingsKey=\"OmbrelPort\">%1</UserPreference>\n"
                          "  </Group>\n</UserPreferences>\n")
        .arg(port);
}

// Writes group Connections/<index> in the page's stored form, with an empty scrambled password,
// uptime 3.0 and enabled set; pass an empty user to make two rows differ only by host.
void saveConnection(int index, const QString &host, int port, const QString &user = QStringLiteral("user"))
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Connections/%1").arg(index));
    settings.setValue(QStringLiteral("server"), host);
    settings.setValue(QStringLiteral("host"), host);
    settings.setValue(QStringLiteral("port"), port);
    settings.setValue(QStringLiteral("user"), user);
    settings.setValue(QStringLiteral("uptime"), 3.0);
    settings.setValue(QStringLiteral("pass"), ConnectionStore::scramble(QString()));
    settings.setValue(QStringLiteral("enabled"), true);
    settings.setValue(QStringLiteral("isSSLUsed"), false);
}

// Typed key by key, also characters no key of a US keyboard gives.
void typeText(QWidget *widget, const QString &text)
{
    // Each character goes as its own key event with Qt::Key_unknown and the character as event
    // text, so the edit inserts it whatever key it would map to.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Counts CheckConnect calls in the server's journal; both a probe and a log-in make one, so a
// count of 1 after one log-in means no probe ran.
int probes(const testserver::Server &server)
{
    return int(operations(server).count(QStringLiteral("CheckConnect")));
}

} // namespace

// Each private slot is one Qt Test function; initTestCase runs once, init before each of the
// others.
class TestConnectionPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void passwordScrambling();
    void groupsInNumericOrder();
    void addEditApplyRemove();
    void twelveConnectionsKeepTheirOrder();
    void removingTheSecondOfThree();
    void sameServerAndUserTwice_data();
    void sameServerAndUserTwice();
    void formWithoutConnection();
    void portMustBeAPort();
    void portWithGroupSeparator_data();
    void portWithGroupSeparator();
    void firstShowingLogsEveryoneIn();
    void layoutIsKept();
    void preferencesFile_data();
    void preferencesFile();
    void savedLocalServerMeansNoProbe();
    void announcedServerIsAddedWhenItLogsIn();
    void announcedServerBecomesTheCurrentRow();
    void refusedProbeIsListedOffline();
    void demoServerAnnouncesItself();
};

// These names decide the file every plain QSettings() opens, so the tests and the page read and
// write the same settings file.
void TestConnectionPage::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Marvolt Software"));
    QCoreApplication::setApplicationName(QStringLiteral("VORNEXclient"));
    useShortTimeouts();
}

void TestConnectionPage::init()
{
    clearSettings();
}

void TestConnectionPage::passwordScrambling()
{
    // A stored byte is the UTF-8 byte XOR 0x3c, length kept: 'a' (0x61) is stored as 0x5d.
    const QByteArray stored = ConnectionStore::scramble(kPassword);
    const QByteArray utf8 = kPassword.toUtf8();
    QCOMPARE(stored.size(), utf8.size());
    for (int i = 0; i < utf8.size(); ++i)
        QCOMPARE(char(stored.at(i) ^ 0x3c), utf8.at(i));
    // The round trip must give back the non-ASCII text; in the next check the appended 0x3c
    // unscrambles to a zero byte, so the 'x' after it is dropped.
    QCOMPARE(ConnectionStore::unscramble(stored), kPassword);
    // The text ends at the first zero byte.
    QCOMPARE(ConnectionStore::unscramble(ConnectionStore::scramble(QStringLiteral("ab")) + char(0x3c) + 'x'),
        QStringLiteral("ab"));
    // Empty stored bytes give empty text.
    QCOMPARE(ConnectionStore::unscramble(QByteArray()), QString());
}

void TestConnectionPage::groupsInNumericOrder()
{
    // Numeric names sort by value, so 2 comes before 10 where a string sort gives 0, 1, 10, 11, 2;
    // other names follow in alphabetical order.
    QCOMPARE(ConnectionStore::orderedGroups({ QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("10"),
                 QStringLiteral("11"), QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("a") }),
        (QStringList { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10"),
            QStringLiteral("11"), QStringLiteral("a"), QStringLiteral("b") }));
}

// Takes one connection through two page lifetimes: added, typed into, applied and logged in
// against a live server, then reloaded and removed.
void TestConnectionPage::addEditApplyRemove()
{
    auto server = startServer(false, kPassword);
    QVERIFY(server);
    {
        Fixture f;
        ConnectionPage &page = *f.page;
        QVERIFY(!page.updateButton()->isEnabled());
        QVERIFY(!page.removeButton()->isEnabled());
        // Add makes a row with port 51008 and an empty host, selects it and binds it to the form,
        // which enables Remove and Update.
        QTest::mouseClick(page.addButton(), Qt::LeftButton);
        QCOMPARE(f.proxy->getConnectionCount(), 1);
        ServerConnection *added = f.connection(0);
        QCOMPARE(added->settings().port, 51008);
        QVERIFY(added->settings().host.isEmpty());
        QCOMPARE(page.selectedRow(), 0);
        QCOMPARE(page.view()->connection(), added);
        QCOMPARE(page.view()->portEdit()->text(), QStringLiteral("51008"));
        QVERIFY(page.removeButton()->isEnabled());
        QVERIFY(page.updateButton()->isEnabled());
        // Adding alone saves nothing.
        QVERIFY(!QSettings().childGroups().contains(QStringLiteral("Connections")));

        Client::ConnectionView *form = page.view();
        QVERIFY(!form->applyButton()->isEnabled());
        // Clearing the host and selecting the port text makes the typing replace the defaults
        // instead of appending to them.
        form->hostEdit()->clear();
        QTest::keyClicks(form->hostEdit(), QStringLiteral("127.0.0.1"));
        form->portEdit()->selectAll();
        QTest::keyClicks(form->portEdit(), QString::number(server->port()));
        QTest::keyClicks(form->userEdit(), QStringLiteral("user"));
        // typeText rather than keyClicks, so every character of kPassword reaches the edit.
        typeText(form->passwordEdit(), kPassword);
        QCOMPARE(form->headerLabel()->text(), QStringLiteral("Connection to 127.0.0.1"));
        QVERIFY(form->applyButton()->isEnabled());
        // The live connection changes only on Apply.
        QCOMPARE(added->host(), QString());
        QTest::mouseClick(form->applyButton(), Qt::LeftButton);
        QVERIFY(!form->applyButton()->isEnabled());
        QCOMPARE(added->host(), QStringLiteral("127.0.0.1"));
        // Online already after the connect; the log-in names the server.
        QTRY_VERIFY_WITH_TIMEOUT(!f.proxy->hasConnectionActivity(added), 10000);
        QVERIFY(added->isOnline());
        QTRY_COMPARE_WITH_TIMEOUT(
            page.model()->index(0, ConnectionTableModel::EnabledColumn).data(Qt::CheckStateRole).toInt(),
            int(Qt::Checked), 5000);
        // Server name and status come from the log-in, here "Test Server" and "Running".
        const QModelIndex name = page.model()->index(0, ConnectionTableModel::ServerNameColumn);
        QCOMPARE(name.data().toString(), QStringLiteral("Test Server"));
        QCOMPARE(page.model()->index(0, ConnectionTableModel::StatusColumn).data().toString(),
            QStringLiteral("Running"));
        // Last-checked gives a QDateTime under SortRole and separate display text, so ordering by
        // it follows the time, not the text.
        const QModelIndex checked = page.model()->index(0, ConnectionTableModel::LastCheckedColumn);
        QVERIFY(checked.data(ConnectionTableModel::SortRole).toDateTime().isValid());
        QVERIFY(!checked.data().toString().isEmpty());

        // Apply has saved already: the typed values, the password in scrambled form, and enabled,
        // uptime 3 and no SSL.
        QSettings settings;
        settings.beginGroup(QStringLiteral("Connections/0"));
        QCOMPARE(settings.value(QStringLiteral("host")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(settings.value(QStringLiteral("port")).toInt(), int(server->port()));
        QCOMPARE(settings.value(QStringLiteral("user")).toString(), QStringLiteral("user"));
        QCOMPARE(settings.value(QStringLiteral("pass")).toByteArray(), ConnectionStore::scramble(kPassword));
        QVERIFY(settings.value(QStringLiteral("enabled")).toBool());
        QCOMPARE(settings.value(QStringLiteral("uptime")).toDouble(), 3.0);
        QVERIFY(!settings.value(QStringLiteral("isSSLUsed")).toBool());
        // Any group or other permission bit on the settings file fails the test; the owner must
        // still be able to read it.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(settingsFile()) & others, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(settingsFile()) & QFileDevice::ReadOwner);
        // Another writer of the same file keeps it private.
        {
            // Scoped, so its destructor writes the change before the permission check below.
            QSettings other;
            other.setValue(QStringLiteral("General/Language"), QStringLiteral("English"));
        }
        QCOMPARE(QSettings().value(QStringLiteral("General/Language")).toString(), QStringLiteral("English"));
        QCOMPARE(QFile::permissions(settingsFile()) & others, QFileDevice::Permissions());
    }
    // The next run.
    {
        // A new page reads the group back, including the unscrambled password and the server name
        // learned at log-in.
        Fixture f;
        QCOMPARE(f.proxy->getConnectionCount(), 1);
        const ServerConnection::ConnectionSettings loaded = f.connection(0)->settings();
        QCOMPARE(loaded.host, QStringLiteral("127.0.0.1"));
        QCOMPARE(loaded.port, int(server->port()));
        QCOMPARE(loaded.password, kPassword);
        QCOMPARE(loaded.serverName, QStringLiteral("Test Server"));
        QVERIFY(loaded.enabled);
        // Loading logs nobody in.
        QVERIFY(!f.proxy->hasConnectionActivity(f.connection(0)));

        // Row 0, column 1, is made current through the sort model, as a click would do; Remove
        // then acts on it and leaves no group under Connections.
        f.page->table()->setCurrentIndex(f.page->sortModel()->index(0, 1));
        QTest::mouseClick(f.page->removeButton(), Qt::LeftButton);
        QCOMPARE(f.proxy->getConnectionCount(), 0);
        QCOMPARE(f.page->view()->connection(), nullptr);
        QVERIFY(!f.page->removeButton()->isEnabled());
        QSettings settings;
        settings.beginGroup(QStringLiteral("Connections"));
        QVERIFY(settings.childGroups().isEmpty());
    }
}

// Twelve rows would be out of order under a string sort of group names, where 10 and 11 come
// before 2. The loop loads twice, so a load followed by the save on the way out keeps the order as
// well.
void TestConnectionPage::twelveConnectionsKeepTheirOrder()
{
    QStringList hosts;
    {
        Fixture f;
        for (int i = 0; i < 12; ++i) {
            // Added through the model directly; applySettings makes the host and port live before
            // the explicit save.
            ServerConnection *connection = f.page->model()->addConnection();
            hosts << QStringLiteral("host-%1.example").arg(i);
            connection->setHost(hosts.last());
            connection->setPort(1000 + i);
            connection->applySettings();
        }
        f.page->saveConnections();
    }
    for (int run = 0; run < 2; ++run) {
        Fixture f;
        QCOMPARE(f.proxy->getConnectionCount(), 12);
        QStringList loaded;
        for (int i = 0; i < 12; ++i) {
            loaded << f.connection(i)->settings().host;
            QCOMPARE(f.connection(i)->settings().port, 1000 + i);
        }
        QCOMPARE(loaded, hosts);
        // Ids count up in the order the rows were added.
        QVERIFY(f.connection(11)->connectionId() > f.connection(10)->connectionId());
    }
}

void TestConnectionPage::removingTheSecondOfThree()
{
    saveConnection(0, QStringLiteral("a.example"), 1);
    saveConnection(1, QStringLiteral("b.example"), 2);
    saveConnection(2, QStringLiteral("c.example"), 3);
    // sync makes the file exist on disk before its permissions are widened.
    QSettings().sync();
    // Other users are given read access, so the check after loading shows the page taking it away.
    QFile::setPermissions(settingsFile(), QFile::permissions(settingsFile()) | QFileDevice::ReadOther);
    Fixture f;
    // Loading makes the file private already.
    QVERIFY(!(QFile::permissions(settingsFile()) & QFileDevice::ReadOther));
    QCOMPARE(f.proxy->getConnectionCount(), 3);
    QSignalSpy removed(f.page->model(), &QAbstractItemModel::rowsRemoved);
    // Model row 1 is mapped through the sort model, since selection works on the table's sorted
    // rows.
    const QModelIndex second = f.page->sortModel()->mapFromSource(f.page->model()->index(1, 1));
    f.page->table()->selectionModel()->setCurrentIndex(
        second, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Removing b.example leaves two groups numbered 0 and 1, and c.example moves from group 2 to
    // group 1, so the group numbers stay contiguous.
    f.page->removeConnection();
    QCOMPARE(removed.count(), 1);
    QSettings settings;
    settings.beginGroup(QStringLiteral("Connections"));
    QCOMPARE(settings.childGroups(), (QStringList { QStringLiteral("0"), QStringLiteral("1") }));
    QCOMPARE(settings.value(QStringLiteral("1/host")).toString(), QStringLiteral("c.example"));
    // The form stays bound to whatever row is selected after the removal.
    QCOMPARE(f.page->view()->connection(), f.page->model()->connectionAt(f.page->selectedRow()));
}

// Each row gives a second host that differs from a.example only in scheme, case or trailing slash,
// and says whether it comes from the settings file or is typed into the form.
void TestConnectionPage::sameServerAndUserTwice_data()
{
    QTest::addColumn<QString>("second"); // the host of the second row, as typed or saved
    QTest::addColumn<bool>("saved");
    QTest::newRow("typed into a second row") << QStringLiteral("https://A.example/") << false;
    QTest::newRow("left by an earlier version") << QStringLiteral("http://a.example") << true;
}

// Two rows to one server and user would send its pushes twice: a second is refused, or not loaded.
void TestConnectionPage::sameServerAndUserTwice()
{
    QFETCH(QString, second);
    QFETCH(bool, saved);
    // Both rows use port 1 and an empty user, so only the spelling of the host differs.
    saveConnection(0, QStringLiteral("a.example"), 1, QString());
    if (saved)
        saveConnection(1, second, 1, QString());
    Fixture f;
    if (!saved) {
        f.page->addConnection();
        Client::ConnectionView *form = f.page->view();
        form->portEdit()->setText(QStringLiteral("1"));
        QTest::keyClicks(form->hostEdit(), second);
        // Apply is refused: the second row keeps an empty host and the form shows a note, but the
        // row itself stays.
        QTest::mouseClick(form->applyButton(), Qt::LeftButton);
        QVERIFY(f.connection(1)->host().isEmpty() && !form->noteLabel()->text().isEmpty());
    }
    // A saved duplicate is dropped on load, leaving one row; the typed one leaves two rows, the
    // second never applied.
    QCOMPARE(f.proxy->getConnectionCount(), saved ? 1 : 2);
}

void TestConnectionPage::formWithoutConnection()
{
    // With nothing selected the form shows a generic header and disables its fields, while Add and
    // Update all stay usable; the model names column 1 and gives no vertical header.
    Fixture f;
    Client::ConnectionView *form = f.page->view();
    QCOMPARE(form->headerLabel()->text(), QStringLiteral("Connection to server"));
    QVERIFY(!form->hostEdit()->isEnabled());
    QVERIFY(!form->enabledBox()->isEnabled());
    QVERIFY(!form->applyButton()->isEnabled());
    QVERIFY(form->intervalEdit()->isHidden());
    QVERIFY(!f.page->updateButton()->isEnabled());
    QVERIFY(f.page->addButton()->isEnabled());
    QVERIFY(f.page->updateAllButton()->isEnabled());
    QCOMPARE(f.page->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Server name"));
    QVERIFY(!f.page->model()->headerData(1, Qt::Vertical).isValid());
}

void TestConnectionPage::portMustBeAPort()
{
    Fixture f;
    f.page->addConnection();
    ServerConnection *connection = f.connection(0);
    Client::ConnectionView *form = f.page->view();
    QTest::keyClicks(form->hostEdit(), QStringLiteral("srv"));
    QVERIFY(form->applyButton()->isEnabled());
    form->portEdit()->selectAll();
    // Port edits reach the connection's pending settings at once: 0 is stored but turns Apply off.
    QTest::keyClicks(form->portEdit(), QStringLiteral("0"));
    QCOMPARE(connection->settings().port, 0);
    QVERIFY(!form->applyButton()->isEnabled());
    form->portEdit()->selectAll();
    // After typing 70000 the pending port still reads 0 and Apply stays off.
    QTest::keyClicks(form->portEdit(), QStringLiteral("70000"));
    QCOMPARE(connection->settings().port, 0);
    QVERIFY(!form->applyButton()->isEnabled());
    form->portEdit()->selectAll();
    // The 'x' is not taken, so typing "8x0" shows "80", a valid port that turns Apply back on.
    QTest::keyClicks(form->portEdit(), QStringLiteral("8x0"));
    QCOMPARE(form->portEdit()->text(), QStringLiteral("80"));
    QCOMPARE(connection->settings().port, 80);
    QVERIFY(form->applyButton()->isEnabled());

    // The hidden interval still travels.
    form->setConnection(connection);
    // setConnection refills the form; the hidden interval shows the stored uptime of 3.
    QCOMPARE(form->intervalEdit()->text(), QStringLiteral("3"));
    form->intervalEdit()->setText(QStringLiteral("2.5"));
    // setText emits no textEdited, so the signal is emitted by hand, as typing would do; the value
    // arrives as a float.
    emit form->intervalEdit()->textEdited(QStringLiteral("2.5"));
    QCOMPARE(connection->settings().uptime, 2.5f);

    // A hand-edited settings file with an impossible port loads as unusable.
    saveConnection(0, QStringLiteral("x.example"), 123456);
    // A second Fixture reads the same settings file; the out-of-range port 123456 loads as 0,
    // which makes the connection unusable.
    Fixture reloaded;
    QCOMPARE(reloaded.connection(0)->settings().port, 0);
    QVERIFY(!reloaded.connection(0)->isUsable());
}

void TestConnectionPage::portWithGroupSeparator_data()
{
    // Each locale types the port with its own thousands separator: ',' in English, '.' in German.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << QStringLiteral("51,008");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("51.008");
}

void TestConnectionPage::portWithGroupSeparator()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    // The current default locale is kept, and the scope guard puts it back even when a QCOMPARE
    // returns early, so later tests keep their locale.
    const QLocale saved;
    QLocale::setDefault(locale);
    const auto restore = qScopeGuard([saved] { QLocale::setDefault(saved); });
    Fixture f;
    f.page->addConnection();
    ServerConnection *connection = f.connection(0);
    Client::ConnectionView *form = f.page->view();
    QTest::keyClicks(form->hostEdit(), QStringLiteral("127.0.0.1"));
    form->portEdit()->selectAll();
    // The separator is dropped while typing, so "51,008" and "51.008" both show and store 51008.
    QTest::keyClicks(form->portEdit(), typed);

    // What the form shows is what the connection gets, and is stored.
    QCOMPARE(form->portEdit()->text(), QStringLiteral("51008"));
    QCOMPARE(connection->settings().port, 51008);
    QVERIFY(form->applyButton()->isEnabled());
    QTest::mouseClick(form->applyButton(), Qt::LeftButton);
    QCOMPARE(connection->port(), 51008);
    QCOMPARE(QSettings().value(QStringLiteral("Connections/0/port")).toInt(), 51008);
}

void TestConnectionPage::firstShowingLogsEveryoneIn()
{
    auto server = startServerWithUsers({ { QStringLiteral("other"), QString() } });
    QVERIFY(server);
    // Two saved rows for different users on one server; nothing logs in until the page's selected
    // signal first fires.
    saveConnection(0, QStringLiteral("127.0.0.1"), server->port());
    saveConnection(1, QStringLiteral("127.0.0.1"), server->port(), QStringLiteral("other"));
    Fixture f;
    QCOMPARE(f.page->selectedRow(), -1);
    // One emission per finished log-in here, so a count of 2 means both rows are done.
    QSignalSpy ended(f.proxy.get(), &ServerProxy::refreshConnectionModelRequest);
    // The first showing also makes row 0 current and binds it to the form.
    emit f.page->selected();
    QCOMPARE(f.page->selectedRow(), 0);
    QCOMPARE(f.page->table()->currentIndex().row(), 0);
    QCOMPARE(f.page->view()->connection(), f.connection(0));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 10000);
    QVERIFY(f.connection(0)->isOnline());
    QVERIFY(f.connection(1)->isOnline());
    // Once only.
    emit f.page->selected();
    QVERIFY(!f.proxy->hasConnectionActivity(f.connection(0)));
    // Exactly two password checks in the journal: one per row, none from the second emit.
    QCOMPARE(operations(*server).count(QStringLiteral("CheckUserNameAndPass")), 2);
}

void TestConnectionPage::layoutIsKept()
{
    {
        Fixture f;
        // The page writes the header state and splitter sizes under Layout/Connections when it is
        // destroyed at the end of this block.
        f.page->resize(900, 400);
        f.page->splitter()->setSizes({ 600, 300 });
        f.page->table()->header()->moveSection(3, 0);
    }
    const QSettings settings;
    QVERIFY(!settings.value(QStringLiteral("Layout/Connections/Headers")).toByteArray().isEmpty());
    QCOMPARE(settings.value(QStringLiteral("Layout/Connections/Splitter")).toList().size(), 2);
    // A fresh page restores the header state, so column 3 is still shown first.
    Fixture f;
    QCOMPARE(f.page->table()->header()->visualIndex(3), 0);
}

void TestConnectionPage::preferencesFile_data()
{
    // values is what portValues returns as written; port is what parsePort makes of the first
    // value, 0 for zero, negative, 70000, empty or non-numeric text.
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("port");
    QTest::newRow("port") << preferences(QStringLiteral("51008")) << QStringList { QStringLiteral("51008") }
                          << 51008;
    QTest::newRow("port with blanks")
        << preferences(QStringLiteral(" 8080\n")) << QStringList { QStringLiteral(" 8080\n") } << 8080;
    // Null content writes no file, so no path is found at all.
    QTest::newRow("no file") << QString() << QStringList() << 0;
    // Malformed XML, a wrong root or a missing OmbrelPort key give no values, unlike an empty
    // entry, which gives one empty value.
    QTest::newRow("not XML") << QStringLiteral("<UserPreferences><Group>") << QStringList() << 0;
    QTest::newRow("wrong root") << QString(preferences(QStringLiteral("51008")))
                                       .replace(QStringLiteral("UserPreferences"), QStringLiteral("Prefs"))
                                << QStringList() << 0;
    QTest::newRow("no port key") << QString(preferences(QStringLiteral("51008")))
                                        .replace(QStringLiteral("OmbrelPort"), QStringLiteral("WebPort"))
                                 << QStringList() << 0;
    QTest::newRow("not a number") << preferences(QStringLiteral("http"))
                                  << QStringList { QStringLiteral("http") } << 0;
    QTest::newRow("too large") << preferences(QStringLiteral("70000"))
                               << QStringList { QStringLiteral("70000") } << 0;
    QTest::newRow("zero") << preferences(QStringLiteral("0")) << QStringList { QStringLiteral("0") } << 0;
    QTest::newRow("negative") << preferences(QStringLiteral("-5")) << QStringList { QStringLiteral("-5") }
                              << 0;
    QTest::newRow("empty") << preferences(QString()) << QStringList { QString() } << 0;
}

void TestConnectionPage::preferencesFile()
{
    QFETCH(QString, content);
    QFETCH(QStringList, values);
    QFETCH(int, port);
    // Settings were cleared in init, so no folder has been announced yet; after announcing, a path
    // comes back only when a file was written.
    QVERIFY(LocalServerLookup::preferencesFile().isEmpty());
    announceLocalServer(content);
    const QString path = LocalServerLookup::preferencesFile();
    QCOMPARE(path.isEmpty(), content.isNull());
    QCOMPARE(LocalServerLookup::portValues(path), values);
    // values.value(0) gives an empty string for an empty list, so the rows with no value also pass
    // through parsePort.
    QCOMPARE(LocalServerLookup::parsePort(values.value(0)), port);
}

void TestConnectionPage::savedLocalServerMeansNoProbe()
{
    auto server = startServer();
    QVERIFY(server);
    announceLocalServer(preferences(QString::number(server->port())));
    // Saved as localhost at the announced port, the same host the probe would add.
    saveConnection(0, QStringLiteral("localhost"), server->port());
    {
        Fixture f;
        QCOMPARE(f.proxy->getConnectionCount(), 1);
        // A probe would have started with the page, before this log-in,
        // which connects first and then takes two more calls.
        QSignalSpy ended(f.proxy.get(), &ServerProxy::refreshConnectionModelRequest);
        f.page->loginConnection(f.connection(0));
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QVERIFY(f.connection(0)->isOnline());
        // One CheckConnect, the log-in's own; a probe would have made it 2, and the row count
        // stays 1.
        QCOMPARE(probes(*server), 1);
        QCOMPARE(f.proxy->getConnectionCount(), 1);
    }
    // Saved under another name for the same machine, it is probed.
    server->clearJournal();
    // Starts over from clean settings and an empty journal, this time with the same server saved
    // as 127.0.0.1.
    clearSettings();
    announceLocalServer(preferences(QString::number(server->port())));
    saveConnection(0, QStringLiteral("127.0.0.1"), server->port());
    Fixture f;
    QSignalSpy added(f.proxy.get(), &ServerProxy::connectionAdded);
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 10000);
    QCOMPARE(probes(*server), 1);
    QCOMPARE(f.connection(1)->settings().host, QStringLiteral("localhost"));
}

void TestConnectionPage::announcedServerIsAddedWhenItLogsIn()
{
    auto server = startServer();
    QVERIFY(server);
    announceLocalServer(preferences(QString::number(server->port())));
    Fixture f;
    QSignalSpy refreshed(f.proxy.get(), &ServerProxy::refreshConnectionModelRequest);
    // Probe ended, probe listed, its log-in ended.
    QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 3, 10000);
    QCOMPARE(f.page->model()->rowCount(), 1);
    // The second of the three emissions carries true as its argument.
    QVERIFY(refreshed.at(1).first().toBool());
    ServerConnection *local = f.connection(0);
    QVERIFY(local->isOnline());
    QCOMPARE(local->settings().host, QStringLiteral("localhost"));
    QCOMPARE(local->settings().user, QStringLiteral("user"));
    QCOMPARE(local->settings().port, int(server->port()));
    // The sort model shows the row as well, with the server's name in column 1.
    QCOMPARE(f.page->sortModel()->rowCount(), 1);
    QCOMPARE(f.page->sortModel()->index(0, 1).data().toString(), QStringLiteral("Test Server"));
    // It is kept with the next save like any other.
    f.page->saveConnections();
    QCOMPARE(QSettings().value(QStringLiteral("Connections/0/host")).toString(), QStringLiteral("localhost"));
}

void TestConnectionPage::announcedServerBecomesTheCurrentRow()
{
    auto server = startServer();
    QVERIFY(server);
    announceLocalServer(preferences(QString::number(server->port())));
    Fixture f;
    // First start: shown before the probe has logged in.
    emit f.page->selected();
    // Just after the first showing no row exists, so the form is unbound; once the probe lists its
    // row, which the check below waits for, it becomes current and fills the form.
    QCOMPARE(f.page->view()->connection(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(f.page->table()->currentIndex().isValid(), 10000);
    ServerConnection *local = f.connection(0);
    QVERIFY(local);
    QCOMPARE(f.page->selectedRow(), 0);
    QCOMPARE(f.page->model()->connectionAt(f.page->selectedRow()), local);
    QCOMPARE(f.page->view()->connection(), local);
    QVERIFY(f.page->view()->hostEdit()->isEnabled());
    QCOMPARE(f.page->view()->hostEdit()->text(), QStringLiteral("localhost"));
    QCOMPARE(f.page->view()->portEdit()->text(), QString::number(server->port()));
}

void TestConnectionPage::refusedProbeIsListedOffline()
{
    auto server = startServer(false, QStringLiteral("secret"));
    QVERIFY(server);
    announceLocalServer(preferences(QString::number(server->port())));
    Fixture f;
    QSignalSpy refreshed(f.proxy.get(), &ServerProxy::refreshConnectionModelRequest);
    // Three refreshes as in the accepted case, but the log-in fails: the row stays, offline, with
    // the login-failed status text.
    QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 3, 10000);
    QCOMPARE(f.page->model()->rowCount(), 1);
    QVERIFY(!f.connection(0)->isOnline());
    QCOMPARE(f.page->model()->index(0, ConnectionTableModel::StatusColumn).data().toString(),
        ServerConnection::loginFailedText());
}

void TestConnectionPage::demoServerAnnouncesItself()
{
    // The run command's set-up: the demo program writes its announcement
    // into the first folder of the client's XDG_CONFIG_DIRS.
    const QString configDirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    // Needs XDG_CONFIG_DIRS from the run command; its first entry, up to the first ':', is passed
    // to --register.
    QVERIFY(!configDirs.isEmpty());
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 leaves the choice to the demo, which prints a "port N" line that is read below.
    program.start(QDir(TestEnv::binDir()).absoluteFilePath(QStringLiteral("vornex-testserver")),
        { QStringLiteral("--demo"), QStringLiteral("--port"), QStringLiteral("0"),
            QStringLiteral("--register"), configDirs.section(QLatin1Char(':'), 0, 0) });
    QVERIFY(program.waitForStarted(10000));
    QByteArray port;
    // Polls for up to 20 s, reading whole lines as they arrive and keeping the text after "port ".
    QVERIFY(QTest::qWaitFor(
        [&] {
            program.waitForReadyRead(100);
            while (program.canReadLine()) {
                const QByteArray line = program.readLine().trimmed();
                if (line.startsWith("port "))
                    port = line.mid(5);
            }
            return !port.isEmpty();
        },
        20000));
    // The announced port entry must equal the printed port exactly.
    QCOMPARE(LocalServerLookup::portValues(LocalServerLookup::preferencesFile()),
        QStringList { QString::fromLatin1(port) });

    {
        Fixture f;
        QSignalSpy refreshed(f.proxy.get(), &ServerProxy::refreshConnectionModelRequest);
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 3, 10000);
        QCOMPARE(f.proxy->getConnectionCount(), 1);
        ServerConnection *local = f.connection(0);
        QVERIFY(local->isOnline());
        QCOMPARE(local->settings().port, port.toInt());
        QVERIFY(
            !f.page->model()->index(0, ConnectionTableModel::ServerNameColumn).data().toString().isEmpty());
    }

    // The demo must exit with code 0 on terminate, and its announcement must be gone afterwards.
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    // Gone with the server.
    QVERIFY(LocalServerLookup::preferencesFile().isEmpty());
}

VORNEX_TEST_MAIN(TestConnectionPage)
#include "tst_connectionpage.moc"
