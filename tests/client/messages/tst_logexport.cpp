// The export of the Messages view: the file written, the names it is
// written under, and every way it can fail.
#include "ExportLogsAction.h"
#include "LoopStall.h"
#include "MessageModel.h"
#include "MessageSFPModel.h"
#include "MessageTestData.h"
#include "MessageView.h"
#include "ModalAnswers.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>

using Client::MessageModel;
using Client::MessageView;
using namespace MessageTestData;

namespace {

// Builds a step that answers a file dialog by choosing the given path and accepting it. Any other
// widget that turns up is closed and still counts as answered. When a list is passed and still
// empty, the dialog's title, filters joined by ';', start folder and "1" for save mode are
// recorded once, so exportWritesEveryRecord can check how the dialog was set up.
ModalAnswers::Step chooseFile(const QString &path, QStringList *details = nullptr)
{
    return [path, details](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog) {
            widget->close();
            return true;
        }
        if (details && details->isEmpty()) {
            *details << dialog->windowTitle() << dialog->nameFilters().join(QLatin1Char(';'))
                     << dialog->directory().absolutePath()
                     << QString::number(dialog->acceptMode() == QFileDialog::AcceptSave);
        }
        // If ModalAnswers::chooseIn cannot put the path into the dialog, the step reports false
        // and the dialog is left open.
        if (!ModalAnswers::chooseIn(dialog, path))
            return false;
        // The cast reaches the public QDialog::accept. Because accept is virtual, the file
        // dialog's own accept still runs.
        static_cast<QDialog *>(dialog)->accept();
        return true;
    };
}

// Step for a user who backs out: any dialog is rejected, other widgets are left as they are, and
// the step always counts as answered.
ModalAnswers::Step cancelDialog()
{
    return [](QWidget *widget) {
        if (auto *dialog = qobject_cast<QDialog *>(widget))
            dialog->reject();
        return true;
    };
}

// Step that answers a message box by clicking the button whose text matches exactly, mnemonic '&'
// included. Each box adds three entries to details (title, text, icon number), so one box yields a
// list of size 3. If no button matches, the box is closed; a widget that is not a box is closed
// too.
ModalAnswers::Step answerBox(const QString &buttonText, QStringList *details)
{
    return [buttonText, details](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box) {
            widget->close();
            return true;
        }
        *details << box->windowTitle() << box->text() << QString::number(int(box->icon()));
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == buttonText) {
                button->click();
                return true;
            }
        }
        box->close();
        return true;
    };
}

} // namespace

class TestLogExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void exportWritesEveryRecord();
    void exportFileNames_data();
    void exportFileNames();
    void exportOfNothing();
    void exportCancelled();
    void exportFailureIsReported_data();
    void exportFailureIsReported();
    void exportAsksBeforeReplacingTheSuffixedFile();
    void exportOnlyFromTheAction();
    void largeExportKeepsTheWindowGoing();

private:
    // Recreated by init() before each test, so every test writes into an empty folder of its own.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLogExport::init()
{
    // Wipes the default settings so values written by an earlier test do not carry over.
    QSettings().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestLogExport::exportWritesEveryRecord()
{
    // Only "error" and "Mover" translate, so only the first record should gain localized-type and
    // localized-module attributes.
    LoggingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    MessageView view { ServerProxyPtr() };
    view.show();
    // Thirty hours back, so the view's filter hides this record while the export must still write
    // it.
    const QDateTime stamp = secondsAgo(30 * 3600); // hidden by the filter "10"
    // Holds a control character and a lone surrogate, neither allowed in XML, beside '&' and '<',
    // which must only be escaped.
    const QString forbidden = QStringLiteral("bad\x01 text") + QChar(0xD800) + QStringLiteral(" & <end>");
    view.messageModel()->appendMessages(
        { message(4, 1, stamp, QStringLiteral("Moved \"a\" & <b>"), QStringLiteral("error"),
              QStringLiteral("Server A"), QStringLiteral("Mover"), QStringLiteral("Print flow"),
              QStringLiteral("Flyer.pdf")),
            message(2, 2, secondsAgo(60), QString(), QStringLiteral("info"), QStringLiteral("Server B"),
                QStringLiteral("Sorter"), QString(), QString()),
            message(3, 2, QDateTime(), forbidden, QStringLiteral("warn\x02ing"),
                QStringLiteral("Server\x1f C"), QString(), QString(), QString()) });
    // Two of the three rows are visible, yet the note below says 3 were exported: the export
    // ignores the view's filter.
    QCOMPARE(view.filterModel()->rowCount(), 2);

    const QString chosen = m_dir->filePath(QStringLiteral("messages"));
    // The dialog should open in this folder, which dialog.at(2) checks.
    view.setLastExportPath(m_dir->path());
    QStringList dialog;
    ModalAnswers answers({ chooseFile(chosen, &dialog) });
    QSignalSpy finished(&view, &MessageView::exportFinished);
    view.exportAction()->trigger();
    QVERIFY(answers.done());
    QCOMPARE(answers.unexpected(), 0);
    // Written in a thread of its own, the window going on meanwhile.
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    // The signal's first argument is the success flag.
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(view.exportNote(),
        QStringLiteral("3 log message(s) exported to %1")
            .arg(QDir::toNativeSeparators(chosen + QStringLiteral(".xml"))));
    // Removed only after the export has finished writing.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(dialog.at(0), QStringLiteral("Export log messages"));
    QCOMPARE(dialog.at(1), QStringLiteral("VORNEX logs (*.xml)"));
    QCOMPARE(dialog.at(2), QDir(m_dir->path()).absolutePath());
    QCOMPARE(dialog.at(3), QStringLiteral("1"));

    const QString written = chosen + QStringLiteral(".xml");
    QCOMPARE(view.lastExportPath(), written);
    // The name as typed is never created; only the ".xml" form is.
    QVERIFY(!QFile::exists(chosen));
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // No declaration; one message per line, indented by 4.
    QVERIFY2(bytes.startsWith("<message-list>\n    <message time="), bytes.left(40).constData());
    QVERIFY(bytes.endsWith("</message>\n</message-list>\n"));
    // Each of the three messages starts on a line of its own.
    QCOMPARE(bytes.count("\n    <message"), 3);
    QDomDocument document;
    QString error;
    QVERIFY2(document.setContent(bytes, &error), qPrintable(error));
    // The root is the document's only node, so nothing precedes it.
    QCOMPARE(document.childNodes().count(), 1);
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("message-list"));
    const QDomNodeList messages = root.elementsByTagName(QStringLiteral("message"));
    QCOMPARE(messages.count(), 3);
    QCOMPARE(root.childNodes().count(), 3);

    // Arrival order, every field, localized texts only where they differ.
    const QDomElement first = messages.at(0).toElement();
    QCOMPARE(first.attribute(QStringLiteral("time")), MessageModel::timeText(stamp));
    QCOMPARE(first.attribute(QStringLiteral("type")), QStringLiteral("error"));
    QCOMPARE(first.attribute(QStringLiteral("module")), QStringLiteral("Mover"));
    QCOMPARE(first.attribute(QStringLiteral("server")), QStringLiteral("Server A"));
    QCOMPARE(first.attribute(QStringLiteral("flow")), QStringLiteral("Print flow"));
    QCOMPARE(first.attribute(QStringLiteral("file")), QStringLiteral("Flyer.pdf"));
    QCOMPARE(first.attribute(QStringLiteral("localized-type")), QStringLiteral("Fehler"));
    QCOMPARE(first.attribute(QStringLiteral("localized-module")), QStringLiteral("Verschieber"));
    QCOMPARE(first.text(), QStringLiteral("Moved \"a\" & <b>"));
    // Eight attributes: the six raw fields plus the two localized ones that differ from their
    // sources.
    QCOMPARE(first.attributes().count(), 8);

    const QDomElement second = messages.at(1).toElement();
    QCOMPARE(second.attribute(QStringLiteral("server")), QStringLiteral("Server B"));
    // Empty flow, file and text give absent attributes and empty content. Untranslated type and
    // module give no localized copies.
    QVERIFY(!second.hasAttribute(QStringLiteral("flow")));
    QVERIFY(!second.hasAttribute(QStringLiteral("file")));
    QVERIFY(!second.hasAttribute(QStringLiteral("localized-type")));
    QVERIFY(!second.hasAttribute(QStringLiteral("localized-module")));
    QVERIFY(second.text().isEmpty());

    // Characters XML does not allow are left out; the rest stands.
    const QDomElement third = messages.at(2).toElement();
    // A null time stamp and an empty module are left out rather than written as empty attributes.
    QVERIFY(!third.hasAttribute(QStringLiteral("time")));
    QVERIFY(!third.hasAttribute(QStringLiteral("module")));
    // Stripping \x02 from "warn\x02ing" leaves "warning". Likewise \x1f drops out of the server
    // name.
    QCOMPARE(third.attribute(QStringLiteral("type")), QStringLiteral("warning"));
    QCOMPARE(third.attribute(QStringLiteral("server")), QStringLiteral("Server C"));
    QCOMPARE(third.text(), QStringLiteral("bad text & <end>"));
}

void TestLogExport::exportFileNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    // The suffix test is case sensitive: "log.xml" is kept as it is, while "LOG.XML" and "log.txt"
    // both get ".xml" appended.
    QTest::newRow("no suffix") << QStringLiteral("log") << QStringLiteral("log.xml");
    QTest::newRow("lower case") << QStringLiteral("log.xml") << QStringLiteral("log.xml");
    QTest::newRow("upper case") << QStringLiteral("LOG.XML") << QStringLiteral("LOG.XML.xml");
    QTest::newRow("other suffix") << QStringLiteral("log.txt") << QStringLiteral("log.txt.xml");
}

void TestLogExport::exportFileNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    MessageView view { ServerProxyPtr() };
    view.messageModel()->appendMessages(someMessages());
    ModalAnswers answers({ chooseFile(m_dir->filePath(chosen)) });
    QSignalSpy finished(&view, &MessageView::exportFinished);
    QVERIFY(view.exportLogs());
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QCOMPARE(view.lastExportPath(), m_dir->filePath(written));
    QVERIFY(QFile::exists(m_dir->filePath(written)));
    // Exactly one file is written: the final name, with no leftover under the chosen one.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({ written }));
}

// Even with no messages the export starts and writes an empty <message-list> root.
void TestLogExport::exportOfNothing()
{
    MessageView view { ServerProxyPtr() };
    const QString path = m_dir->filePath(QStringLiteral("empty.xml"));
    ModalAnswers answers({ chooseFile(path) });
    QSignalSpy finished(&view, &MessageView::exportFinished);
    QVERIFY(view.exportLogs());
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    QCOMPARE(document.documentElement().tagName(), QStringLiteral("message-list"));
    QVERIFY(!document.documentElement().hasChildNodes());
}

void TestLogExport::exportCancelled()
{
    MessageView view { ServerProxyPtr() };
    view.messageModel()->appendMessages(someMessages());
    view.setLastExportPath(m_dir->filePath(QStringLiteral("before.xml")));
    ModalAnswers answers({ cancelDialog() });
    // Cancelling the dialog returns false after one modal and leaves both the last path and the
    // folder untouched.
    QVERIFY(!view.exportLogs());
    QCOMPARE(answers.seen().size(), 1);
    QCOMPARE(view.lastExportPath(), m_dir->filePath(QStringLiteral("before.xml")));
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
}

void TestLogExport::exportFailureIsReported_data()
{
    QTest::addColumn<QString>("target");
    // A 64 KiB file system mounted at "disk", so an export fills it.
    QTest::addColumn<bool>("fullDisk");
    // Content the target held before; its folder then takes no new file,
    // and the temporary folder is on the same disk.
    QTest::addColumn<QByteArray>("earlier");
    // The file is opened and written.
    QTest::addColumn<bool>("started");
    // These two rows fail before anything is written, so exportLogs returns false. The "folder in
    // the way" row relies on "taken.xml", which the test creates as a folder.
    QTest::newRow("missing folder") << QStringLiteral("missing/out.xml") << false << QByteArray() << false;
    QTest::newRow("folder in the way") << QStringLiteral("taken.xml") << false << QByteArray() << false;
    QTest::newRow("full disk") << QStringLiteral("disk/out.xml") << true << QByteArray() << true;
    QTest::newRow("full disk, earlier file in a read-only folder")
        << QStringLiteral("disk/out.xml") << true << QByteArray(83, 'e') << true;
    // Here the file system is sized beyond 64 MiB for the earlier content, yet the export still
    // fails before writing.
    QTest::newRow("earlier file too large for memory, temporary folder full")
        << QStringLiteral("disk/out.xml") << true << QByteArray((64 << 20) + 1, 'e') << false;
}

void TestLogExport::exportFailureIsReported()
{
    QFETCH(QString, target);
    QFETCH(bool, fullDisk);
    QFETCH(QByteArray, earlier);
    QFETCH(bool, started);
    // Creates "taken.xml" as a folder for the "folder in the way" row.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("taken.xml")));
    const QString disk = m_dir->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    // The mount size grows with the earlier content: 83 bytes gives 64 + 83/1024 = 64, so
    // "size=64k". (64 << 20) + 1 bytes gives 64 + 65536, so "size=65600k".
    const QByteArray size = "size=" + QByteArray::number(64 + earlier.size() / 1024) + 'k';
    if (fullDisk && ::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, size.constData()) != 0)
        QSKIP("No file system can be mounted here.");
    // Lazy unmount at scope end. It is declared after the mount, so a skipped test never reaches
    // it.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH); });
    const QByteArray temp = qgetenv("TMPDIR");
    // TMPDIR stays redirected until the function ends, so the check at the last line still looks
    // in the folder the export used.
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", temp); });
    // The temporary folder is made on the mounted disk first, because after the chmod below that
    // folder takes no new entry.
    QVERIFY(earlier.isEmpty() || QDir().mkpath(disk + QStringLiteral("/tmp")));
    if (!earlier.isEmpty())
        qputenv("TMPDIR", QFile::encodeName(disk + QStringLiteral("/tmp")));
    // Writes the earlier content at the target, then makes the disk folder read-only so no new
    // file can be created next to it.
    QVERIFY(earlier.isEmpty()
        || (TestFiles::writeFile(m_dir->filePath(target), earlier) && ::chmod(qPrintable(disk), 0555) == 0));
    MessageView view { ServerProxyPtr() };
    QList<LogMessage> messages = someMessages();
    // Two thousand extra rows make the export outgrow the small mount, so writing fails with
    // ENOSPC.
    for (int i = 0; fullDisk && i < 2000; ++i)
        messages << message(10 + i, 1, secondsAgo(9), QStringLiteral("Job moved"));
    view.messageModel()->appendMessages(messages);
    // Waits, with events running, until the model holds every appended row.
    QTRY_COMPARE(view.messageModel()->rowCount(), messages.size());
    view.setLastExportPath(m_dir->filePath(QStringLiteral("before.xml")));
    QStringList box;
    // The dialog would open a folder in its way instead of choosing it:
    // the name is given without the suffix, which the export adds.
    QString chosen = m_dir->filePath(target);
    // An existing target (the folder "taken.xml" or the earlier "out.xml") gets its ".xml" chopped
    // off. For example "…/disk/out.xml" becomes "…/disk/out", and the export adds the suffix back.
    if (QFileInfo::exists(chosen))
        chosen.chop(4);
    QStringList question;
    // Steps in order: the file dialog, then the replace question only when an earlier file exists,
    // then the warning box.
    ModalAnswers answers(QList<ModalAnswers::Step> { chooseFile(chosen) }
        + (earlier.isEmpty() ? QList<ModalAnswers::Step>()
                             : QList { answerBox(QStringLiteral("&Yes"), &question) })
        + QList { answerBox(QStringLiteral("OK"), &box) });
    QSignalSpy finished(&view, &MessageView::exportFinished);
    {
        const TestFiles::PermissionsChecked checked;
        // True only when writing began, which is the two full-disk rows.
        QCOMPARE(view.exportLogs(), started);
    }
    // Only an export that started has a finish signal to wait for.
    QVERIFY(!started || finished.wait(10000));
    QVERIFY(answers.done());
    QCOMPARE(answers.unexpected(), 0);
    QCOMPARE(box.size(), 3);
    QCOMPARE(box.at(0), QStringLiteral("Warning"));
    QVERIFY2(box.at(1).contains(QDir::toNativeSeparators(m_dir->filePath(target))), qPrintable(box.at(1)));
    // On the full disk the warning text ends with the system's no-space message.
    QVERIFY2(!fullDisk || box.at(1).endsWith(qt_error_string(ENOSPC)), qPrintable(box.at(1)));
    QCOMPARE(box.at(2).toInt(), int(QMessageBox::Warning));
    QCOMPARE(view.lastExportPath(), m_dir->filePath(QStringLiteral("before.xml")));
    // No file was left behind at the top level; "taken.xml" is a folder and is not listed.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
    // The disk holds nothing, or just the untouched earlier file and the temporary folder.
    QCOMPARE(TestFiles::entriesOf(disk),
        earlier.isEmpty() ? QStringList()
                          : QStringList({ QStringLiteral("out.xml"), QStringLiteral("tmp") }));
    QVERIFY(earlier.isEmpty() || TestFiles::readFile(m_dir->filePath(target)) == earlier);
    // No temporary export file may remain in the temporary folder.
    QCOMPARE(QDir::temp().entryList({ QStringLiteral("VORNEXclient-export-*") }), QStringList());
}

void TestLogExport::exportAsksBeforeReplacingTheSuffixedFile()
{
    MessageView view { ServerProxyPtr() };
    view.messageModel()->appendMessages(someMessages());
    const QString existing = m_dir->filePath(QStringLiteral("report.xml"));
    {
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    QStringList question;
    {
        // Choosing "report" targets the existing "report.xml", so a question appears; answering No
        // aborts and exportLogs returns false.
        ModalAnswers keep({ chooseFile(m_dir->filePath(QStringLiteral("report"))),
            answerBox(QStringLiteral("&No"), &question) });
        QVERIFY(!view.exportLogs());
        QCOMPARE(keep.unexpected(), 0);
    }
    QCOMPARE(question.size(), 3);
    QVERIFY(question.at(1).contains(QDir::toNativeSeparators(existing)));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
    // Closed so it can be reopened after the replacement writes it anew.
    file.close();

    question.clear();
    // Answering Yes lets the export overwrite the file with all three messages.
    ModalAnswers replace({ chooseFile(m_dir->filePath(QStringLiteral("report"))),
        answerBox(QStringLiteral("&Yes"), &question) });
    QSignalSpy finished(&view, &MessageView::exportFinished);
    QVERIFY(view.exportLogs());
    QVERIFY(finished.count() == 1 || finished.wait(10000));
    QCOMPARE(question.size(), 3);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    QCOMPARE(document.documentElement().elementsByTagName(QStringLiteral("message")).count(), 3);
}

void TestLogExport::exportOnlyFromTheAction()
{
    MessageView view { ServerProxyPtr() };
    ModalAnswers answers({});
    // This click must neither open a dialog nor write a file.
    view.fileManageLogsClick();
    // Lets queued events run before checking that nothing appeared.
    QCoreApplication::processEvents();
    QVERIFY(answers.seen().isEmpty());
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
}

void TestLogExport::largeExportKeepsTheWindowGoing()
{
    MessageView view { ServerProxyPtr() };
    view.show();
    // 150000 rows. Connection ids cycle through 1, 2 and 3, and the text repeats every 977 rows.
    constexpr int rows = 150000;
    QList<LogMessage> messages;
    messages.reserve(rows);
    const QDateTime stamp = secondsAgo(60);
    for (int i = 0; i < rows; ++i)
        messages << message(i + 1, 1 + i % 3, stamp, QStringLiteral("Job %1 moved on").arg(i % 977));
    view.messageModel()->appendMessages(messages);
    QTRY_COMPARE_WITH_TIMEOUT(view.messageModel()->rowCount(), rows, 60000);

    const QString path = m_dir->filePath(QStringLiteral("large.xml"));
    QSignalSpy finished(&view, &MessageView::exportFinished);
    LoopStall stall;
    // exportTo writes straight to the path without a dialog.
    QVERIFY(view.exportTo(path));
    QVERIFY(view.isExporting());
    // While the export runs, the action is disabled so a second export cannot start.
    QVERIFY(!view.exportAction()->isEnabled());
    QVERIFY(finished.wait(60000));
    const qint64 longest = stall.longestMs();
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(view.exportAction()->isEnabled());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The trailing space counts message elements without matching "<message-list>".
    QCOMPARE(file.readAll().count("<message "), rows);
    // The longest stall recorded while the export ran must stay under 100 ms, scaled by
    // TestEnv::sanitizerSlowdown.
    QVERIFY2(longest < 100 * TestEnv::sanitizerSlowdown, qPrintable(QStringLiteral("%1 ms").arg(longest)));
}

VORNEX_TEST_MAIN(TestLogExport)
#include "tst_logexport.moc"
