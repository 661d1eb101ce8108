/*
 * Tests LogRecord and LocalizeManager. Restores from a table of XML inputs through both the DOM
 * path and the one-pass readPlain reader, and round-trips a record through saveToDomElement.
 * Checks getMessage's single-pass placeholder substitution and translateType and translateModule,
 * with and without the German pack loaded from :/i18n/logging_de.qm. Concurrent lookups from four
 * threads are checked too. Each case that installs a translator removes it again, so the cases
 * that expect untranslated text are not affected. The process runs without a GUI and with an
 * isolated home.
 */
#include "LocalizeManager.h"
#include "LogRecord.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QThread>
#include <QTranslator>
#include <QtTest/QTest>

#include <atomic>

using Tamsor::LocalizeManager;

namespace {

// Malformed XML leaves a default record, so the rows with broken input expect empty text and no
// arguments.
LogRecord parse(const QString &xml)
{
    QDomDocument document;
    LogRecord record;
    if (document.setContent(xml))
        record.restoreFromDomElement(document.documentElement());
    return record;
}

} // namespace

class TestLogRecord : public QObject
{
    Q_OBJECT

private slots:
    void restore_data();
    void restore();
    void substitutionIsOnePass_data();
    void substitutionIsOnePass();
    void saveAndRestore();
    void untranslatedTextsStand();
    void languagePackTranslates();
    void usableFromManyThreads();
};

void TestLogRecord::restore_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");
    // Whether the one-pass reader takes it; what it gives is the DOM's.
    QTest::addColumn<bool>("plain");
    QTest::newRow("text and args") << QStringLiteral(
        "<LogRecord><Text>Job %1 moved to %2</Text><Arg>a.pdf</Arg>"
        "<Arg>Out</Arg></LogRecord>")
                                   << QStringLiteral("Job %1 moved to %2")
                                   << QStringList { QStringLiteral("a.pdf"), QStringLiteral("Out") } << true;
    QTest::newRow("other root, no args") << QStringLiteral("<entry><Text>Started</Text></entry>")
                                         << QStringLiteral("Started") << QStringList() << true;
    QTest::newRow("plain element") << QStringLiteral("<m>Plain text</m>") << QStringLiteral("Plain text")
                                   << QStringList() << true;
    // An empty Arg still takes its place in the list, as a null QString.
    QTest::newRow("empty arg kept") << QStringLiteral("<r><Text>%1|%2</Text><Arg/><Arg>x</Arg></r>")
                                    << QStringLiteral("%1|%2")
                                    << QStringList { QString(), QStringLiteral("x") } << false;
    QTest::newRow("escaped") << QStringLiteral(
        "<r><Text>a &lt;b&gt; &amp; %1</Text><Arg>&quot;q&quot;&apos;</Arg></r>")
                             << QStringLiteral("a <b> & %1") << QStringList { QStringLiteral("\"q\"'") }
                             << true;
    // The order of the children does not matter, and both an empty Arg and an Arg holding only
    // other whitespace keep their position.
    QTest::newRow("args first, empty ones")
        << QStringLiteral("<r><Arg></Arg><Arg>\u00e4\t\n</Arg><Text>%2%1</Text></r>")
        << QStringLiteral("%2%1") << QStringList { QString(), QStringLiteral("\u00e4\t\n") } << true;
    QTest::newRow("spaces between") << QStringLiteral("<r>\n <Text>t</Text>\n <Arg>a</Arg>\n</r>")
                                    << QStringLiteral("t") << QStringList { QStringLiteral("a") } << false;
    // Without a Text child, the DOM reads the element's whole text content, "a" plus "b", and no
    // arguments.
    QTest::newRow("no text child") << QStringLiteral("<r><Arg>a</Arg><Arg>b</Arg></r>")
                                   << QStringLiteral("ab") << QStringList() << false;
    // Only the first Text child is taken as the text.
    QTest::newRow("second text") << QStringLiteral("<r><Text>one</Text><Text>two</Text></r>")
                                 << QStringLiteral("one") << QStringList() << false;
    QTest::newRow("other child") << QStringLiteral("<r><Text>t</Text><Note>n</Note><Arg>a</Arg></r>")
                                 << QStringLiteral("t") << QStringList { QStringLiteral("a") } << false;
    // An argument's value is all of its nested text joined together: "a" and "c" give "ac".
    QTest::newRow("nested in arg") << QStringLiteral("<r><Text>%1</Text><Arg>a<b>c</b></Arg></r>")
                                   << QStringLiteral("%1") << QStringList { QStringLiteral("ac") } << false;
    QTest::newRow("character reference") << QStringLiteral("<r><Text>&#x41;&#66;</Text></r>")
                                         << QStringLiteral("AB") << QStringList() << false;
    QTest::newRow("section and comment") << QStringLiteral("<r><Text><![CDATA[<x>]]><!-- c -->y</Text></r>")
                                         << QStringLiteral("<x>y") << QStringList() << false;
    // Both CRLF and a lone CR arrive as LF, as the XML parser normalises line ends.
    QTest::newRow("line ends") << QStringLiteral("<m>a\r\nb\rc</m>") << QStringLiteral("a\nb\nc")
                               << QStringList() << false;
    QTest::newRow("attribute") << QStringLiteral("<r level=\"1\"><Text>t</Text></r>") << QStringLiteral("t")
                               << QStringList() << false;
    QTest::newRow("declaration") << QStringLiteral("<?xml version=\"1.0\"?><m>t</m>") << QStringLiteral("t")
                                 << QStringList() << false;
    QTest::newRow("prefixed") << QStringLiteral("<p:r xmlns:p=\"urn:x\"><Text>t</Text></p:r>")
                              << QStringLiteral("t") << QStringList() << false;
    // All rows from here that expect an empty text are XML that the DOM rejects, so parse gives a
    // default record.
    QTest::newRow("mismatched end") << QStringLiteral("<r><Text>t</Arg></r>") << QString() << QStringList()
                                    << false;
    QTest::newRow("end sequence in text")
        << QStringLiteral("<m>a]]>b</m>") << QString() << QStringList() << false;
    QTest::newRow("control character")
        << QStringLiteral("<m>a\u0001b</m>") << QString() << QStringList() << false;
    QTest::newRow("unknown reference")
        << QStringLiteral("<m>a&nbsp;b</m>") << QString() << QStringList() << false;
    // An argument made only of whitespace is dropped to an empty string but still counts as one
    // argument.
    QTest::newRow("spaces alone, dropped") << QStringLiteral("<r><Text>%1</Text><Arg> \t\n</Arg></r>")
                                           << QStringLiteral("%1") << QStringList { QString() } << false;
    QTest::newRow("text after root") << QStringLiteral("<m>a</m>b") << QString() << QStringList() << false;
}

void TestLogRecord::restore()
{
    QFETCH(QString, xml);
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    QFETCH(bool, plain);
    const LogRecord record = parse(xml);
    QCOMPARE(record.text(), text);
    QCOMPARE(record.arguments(), arguments);
    // A null element must be refused, which shows that restoring reports failure instead of
    // leaving it unnoticed.
    QVERIFY(!LogRecord().restoreFromDomElement(QDomElement()));
    // A fresh record, so anything readPlain leaves behind on a refused input would show up in the
    // checks below.
    LogRecord read;
    QCOMPARE(read.readPlain(xml), plain);
    QCOMPARE(read.text(), plain ? text : QString());
    QCOMPARE(read.arguments(), plain ? arguments : QStringList());
}

void TestLogRecord::substitutionIsOnePass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("in order") << QStringLiteral("%1 to %2")
                              << QStringList { QStringLiteral("a"), QStringLiteral("b") }
                              << QStringLiteral("a to b");
    QTest::newRow("reordered") << QStringLiteral("%2 <- %1")
                               << QStringList { QStringLiteral("a"), QStringLiteral("b") }
                               << QStringLiteral("b <- a");
    // Substitution is a single pass: the "%2" inside the first argument is output as it is, not
    // replaced by "Inbox".
    QTest::newRow("argument holding a placeholder")
        << QStringLiteral("File %1 in %2")
        << QStringList { QStringLiteral("50%2.pdf"), QStringLiteral("Inbox") }
        << QStringLiteral("File 50%2.pdf in Inbox");
    // A placeholder without a matching argument stays in the text unchanged.
    QTest::newRow("missing argument stays")
        << QStringLiteral("%1 and %3") << QStringList { QStringLiteral("a") } << QStringLiteral("a and %3");
    // "%10" is read as two digits and takes the tenth argument, not the first argument followed by
    // "0".
    QTest::newRow("two digits") << QStringLiteral("%10!") << QStringList(10, QStringLiteral("x"))
                                << QStringLiteral("x!");
    // A percent sign that is not followed by a digit is kept as it is.
    QTest::newRow("percent sign") << QStringLiteral("100% done, %") << QStringList { QStringLiteral("a") }
                                  << QStringLiteral("100% done, %");
    QTest::newRow("empty") << QString() << QStringList() << QString();
}

void TestLogRecord::substitutionIsOnePass()
{
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const QString message
        = LocalizeManager::instance()->getMessage(LogRecord(text, arguments), QStringLiteral("Logging"));
    QCOMPARE(message, expected);
    // Even an empty text gives an empty but non-null message.
    QVERIFY(!message.isNull());
}

void TestLogRecord::saveAndRestore()
{
    // The text and the argument hold a non-ASCII letter, angle brackets and an ampersand, so
    // saving must escape them. The empty argument must survive the round trip.
    const LogRecord original(QStringLiteral("Über %1 <%2>"), { QStringLiteral("ä&b"), QStringLiteral("") });
    QDomDocument document;
    document.appendChild(original.saveToDomElement(document));
    const LogRecord back = parse(document.toString());
    QCOMPARE(back.text(), original.text());
    QCOMPARE(back.arguments(), original.arguments());
}

void TestLogRecord::untranslatedTextsStand()
{
    LocalizeManager *manager = LocalizeManager::instance();
    // instance() returns the same object each time.
    QCOMPARE(manager, LocalizeManager::instance());
    QCOMPARE(manager->translateType(QStringLiteral("warning"), QStringLiteral("Logging")),
        QStringLiteral("warning"));
    QCOMPARE(manager->translateModule(QStringLiteral("Älter Modul"), QStringLiteral("Logging")),
        QStringLiteral("Älter Modul"));
    // An empty type translates to an empty result.
    QCOMPARE(manager->translateType(QString(), QStringLiteral("Logging")), QString());
}

void TestLogRecord::languagePackTranslates()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/i18n/logging_de.qm")));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    LocalizeManager *manager = LocalizeManager::instance();
    const LogRecord record = parse(QStringLiteral("<LogRecord><Text>Job %1 moved to %2</Text><Arg>a.pdf</Arg>"
                                                  "<Arg>Out</Arg></LogRecord>"));
    // The German entry puts the second argument first, so "Out" leads. This shows that translation
    // happens before substitution.
    QCOMPARE(manager->getMessage(record, QStringLiteral("Logging")),
        QStringLiteral("Out: Auftrag a.pdf abgelegt"));
    QCOMPARE(manager->getMessage(
                 LogRecord(QStringLiteral("Über %1"), { QStringLiteral("x") }), QStringLiteral("Logging")),
        QStringLiteral("Betreff x"));
    QCOMPARE(
        manager->translateType(QStringLiteral("error"), QStringLiteral("Logging")), QStringLiteral("Fehler"));
    // The same source word under another context gets another translation, so the context takes
    // part in the lookup.
    QCOMPARE(
        manager->translateType(QStringLiteral("error"), QStringLiteral("Other")), QStringLiteral("Falsch"));
    QCOMPARE(manager->translateModule(QStringLiteral("Mail receive"), QStringLiteral("Logging")),
        QStringLiteral("Posteingang"));
    // A module with no entry in the pack comes back unchanged.
    QCOMPARE(manager->translateModule(QStringLiteral("Unknown"), QStringLiteral("Logging")),
        QStringLiteral("Unknown"));
    QCoreApplication::removeTranslator(&translator);
    // Once the translator is removed, the untranslated word comes back, so no translation is kept
    // past the removal.
    QCOMPARE(
        manager->translateType(QStringLiteral("error"), QStringLiteral("Logging")), QStringLiteral("error"));
}

void TestLogRecord::usableFromManyThreads()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/i18n/logging_de.qm")));
    // Installed for all the worker threads. Unlike the case before, its result is not checked
    // here.
    QCoreApplication::installTranslator(&translator);
    std::atomic<int> wrong { 0 };
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread builds its own record and runs 2000 lookups. Mismatches are counted in the
        // atomic and checked on the test thread after the joins, because the QTest macros only
        // report from the thread running the test function.
        threads.append(QThread::create([&wrong]() {
            const LogRecord record(
                QStringLiteral("Job %1 moved to %2"), { QStringLiteral("a"), QStringLiteral("b") });
            for (int i = 0; i < 2000; ++i) {
                if (LocalizeManager::instance()->getMessage(record, QStringLiteral("Logging"))
                    != QStringLiteral("b: Auftrag a abgelegt"))
                    ++wrong;
            }
        }));
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        // Each thread gets 60 s, so a hang fails the case instead of blocking the run.
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    // The translator is removed before the last comparison, so it is uninstalled whatever that
    // comparison gives.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(wrong.load(), 0);
}

// main with an isolated home and a QCoreApplication. A failed run keeps its home folder.
VORNEX_TEST_GUILESS_MAIN(TestLogRecord)
#include "tst_logrecord.moc"
