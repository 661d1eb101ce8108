/*
 * Tests MessageView, the pane that stacks a LogTableView and LogHeaderView with filter boxes on
 * top of a MessageModel through a filter model, in the order a user meets it. It covers how the
 * view is wired at construction, the QSettings it restores and stores, the status label and
 * progress bar, sorting by header clicks and clearing a connection's rows. Filters are typed key
 * by key into the header boxes, so the delayed refilter path is the real one. init wipes QSettings
 * before every test, so no test sees what an earlier one stored.
 */
#include "ExportLogsAction.h"
#include "FilterComboBox.h"
#include "LogHeaderView.h"
#include "LogRoles.h"
#include "LogTableView.h"
#include "MessageModel.h"
#include "MessageSFPModel.h"
#include "MessageTestData.h"
#include "MessageView.h"
#include "TestEnv.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Client::MessageModel;
using Client::MessageView;
using namespace MessageTestData;

namespace {

// Reads the message column through the table view's own model, so the list follows the current
// filter and sort, not arrival order.
QStringList shownTexts(const MessageView &view)
{
    QStringList texts;
    const QAbstractItemModel *model = view.tableView()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, MessageModel::MessageColumn).data().toString();
    return texts;
}

// Types a filter into a column's box as the user does.
void typeFilter(MessageView &view, int column, const QString &text)
{
    // Filters go in through the box's line edit, a key at a time, so the model sees each keystroke
    // just as it does from a user.
    Velloc::FilterComboBox *box = view.headerView()->filterBox(column);
    QVERIFY(box);
    // Selecting all and deleting first replaces any text already there, such as the default "10"
    // in column 0.
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(box->lineEdit(), text);
}

} // namespace

class TestMessageView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void construction();
    void settingsRoundTrip();
    void wrapSetting();
    void typedFilterRefiltersAfterTheDelay();
    void headerClickSorts();
    void resetAllFilters();
    void clearRequestRemovesTheConnection();
    void statusFollowsEveryRemoval();
    void largeBatchesComeInSlicesAndEndSorted();

private:
    // A fresh temporary folder for each test, giving export paths that exist.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestMessageView::init()
{
    // Wiping the settings first keeps each test from reading the header state, filters or wrap
    // flag stored by the one before.
    QSettings().clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestMessageView::construction()
{
    MessageView view { ServerProxyPtr() };
    QAbstractItemModelTester tester(
        view.filterModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The filter model is both the view model and the table's model, and dynamic sorting must be
    // on so that new rows land in sorted place.
    QCOMPARE(view.sourceModel(), view.messageModel());
    QCOMPARE(view.viewModel(), view.filterModel());
    QCOMPARE(view.tableView()->model(), view.filterModel());
    QVERIFY(view.filterModel()->dynamicSortFilter());
    QCOMPARE(view.defaultFilterText(), QStringLiteral("10"));
    QCOMPARE(view.headerView()->sortIndicatorSection(), 0);
    QCOMPARE(view.headerView()->sortIndicatorOrder(), Qt::DescendingOrder);
    QVERIFY(view.headerView()->isSortIndicatorShown());
    QCOMPARE(view.filterModel()->sortColumn(), 0);
    QCOMPARE(view.headerView()->filterBox(0)->currentText(), QStringLiteral("10"));
    QVERIFY(view.headerView()->filterBox(5)->currentText().isEmpty());
    QVERIFY(!view.tableView()->wrapTextAction()->isChecked());
    QVERIFY(view.lastExportPath().isEmpty());

    Velloc::ExportLogsAction *action = view.exportAction();
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("&Export log messages..."));
    QVERIFY(!action->icon().isNull());
    QCOMPARE(view.tableView()->extraAction(), action);
    // The export action is offered in the cell context menu, too, and is enabled from the start.
    QMenu *menu = view.tableView()->prepareContextMenu(Velloc::LogTableView::CellMenu);
    QVERIFY(menu->actions().contains(action));
    QVERIFY(action->isEnabled());

    // Newest first at the start.
    view.messageModel()->appendMessages(someMessages());
    QCOMPARE(shownTexts(view),
        QStringList({ QStringLiteral("gamma"), QStringLiteral("beta"), QStringLiteral("alpha") }));
    // The status updates after a delay, so it is polled.
    QTRY_COMPARE(view.statusLabel()->text(), QStringLiteral("Ready (3 items)"));
}

void TestMessageView::settingsRoundTrip()
{
    const QString exportPath = m_dir->filePath(QStringLiteral("last.xml"));
    QString savedFilters;
    {
        MessageView view { ServerProxyPtr() };
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.headerView()->resizeSection(2, 151);
        view.headerView()->moveSection(4, 1);
        view.tableView()->sortByColumn(0, Qt::AscendingOrder);
        typeFilter(view, 3, QStringLiteral("print"));
        // Return commits the typed text to the box's history, which is what saveFilters writes
        // out.
        QTest::keyClick(view.headerView()->filterBox(3)->lineEdit(), Qt::Key_Return);
        view.setLastExportPath(exportPath);
        savedFilters = view.headerView()->saveFilters();
    }
    const QSettings settings;
    QVERIFY(!settings.value(QStringLiteral("Messages/Header/State")).toByteArray().isEmpty());
    QCOMPARE(settings.value(QStringLiteral("Messages/Header/History")).toString(), savedFilters);
    QVERIFY(savedFilters.contains(QStringLiteral("print")));
    QCOMPARE(settings.value(QStringLiteral("Messages/LastExportPath")).toString(), exportPath);

    MessageView view { ServerProxyPtr() };
    // Spied before anything else is done, so any announcement from restoring would be caught.
    QSignalSpy announced(view.messageModel(), &MessageModel::filterStringsChanged);
    QCOMPARE(view.headerView()->sectionSize(2), 151);
    QCOMPARE(view.headerView()->visualIndex(4), 1);
    QCOMPARE(view.headerView()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(view.messageModel()->filterText(3), QStringLiteral("print"));
    QCOMPARE(view.headerView()->filterBox(3)->currentText(), QStringLiteral("print"));
    QCOMPARE(view.headerView()->filterBox(3)->items(), QStringList({ QStringLiteral("print") }));
    QCOMPARE(view.lastExportPath(), exportPath);
    // Restored, not typed: no filter pass follows.
    QVERIFY(!announced.wait(MessageModel::FilterDelayMs + 300));

    // The restored sort order applies to what arrives.
    view.messageModel()->appendMessages(
        { message(2, 1, secondsAgo(5), QStringLiteral("Print two"), QStringLiteral("info"),
              QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("print")),
            message(1, 1, secondsAgo(5), QStringLiteral("Print one"), QStringLiteral("info"),
                QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("print")),
            message(3, 1, secondsAgo(5), QStringLiteral("Other"), QStringLiteral("info"), QStringLiteral("S"),
                QStringLiteral("M"), QStringLiteral("archive")) });
    QCOMPARE(shownTexts(view), QStringList({ QStringLiteral("Print one"), QStringLiteral("Print two") }));
}

void TestMessageView::wrapSetting()
{
    // Pane 1 reads its wrap flag under the key "MessagePane1"; setting it first makes the view
    // start with wrapping on.
    QSettings().setValue(QStringLiteral("MessagePane1/WrapText"), true);
    MessageView view { ServerProxyPtr() };
    QCOMPARE(view.paneNumber(), 1);
    QVERIFY(view.tableView()->wrapTextAction()->isChecked());
    view.messageModel()->appendMessages(someMessages());
    // With wrapping on, rows size to their contents.
    QCOMPARE(view.tableView()->verticalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    view.tableView()->wrapTextAction()->setChecked(false);
    // Written only when asked, as the main window does at the end.
    QVERIFY(QSettings().value(QStringLiteral("MessagePane1/WrapText")).toBool());
    view.storeSettings();
    QCOMPARE(QSettings().value(QStringLiteral("MessagePane1/WrapText")).toBool(), false);
}

void TestMessageView::typedFilterRefiltersAfterTheDelay()
{
    MessageView view { ServerProxyPtr() };
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.messageModel()->appendMessages(someMessages());
    // Each refilter pass shows up as one layoutChanged on the filter model.
    QSignalSpy layout(view.filterModel(), &QAbstractItemModel::layoutChanged);
    typeFilter(view, 5, QStringLiteral("BET"));
    QCOMPARE(view.messageModel()->filterText(5), QStringLiteral("BET"));
    // The model takes the text at once, but the filter model still shows all three rows until the
    // delay runs out.
    QCOMPARE(view.filterModel()->rowCount(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(shownTexts(view), QStringList({ QStringLiteral("beta") }), 3000);
    // One pass for all keystrokes.
    QCOMPARE(layout.count(), 1);
    // The status label uses the singular for a single row, and the progress bar is hidden once the
    // pass ends.
    QTRY_COMPARE(view.statusLabel()->text(), QStringLiteral("Ready (1 item)"));
    QVERIFY(view.progressBar()->isHidden());
}

void TestMessageView::headerClickSorts()
{
    MessageView view { ServerProxyPtr() };
    view.resize(700, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.messageModel()->appendMessages(someMessages());
    QStringList statusWhileSorting;
    // Records the status at the start of each re-sort or refilter, while the work is still
    // pending.
    connect(view.filterModel(), &QAbstractItemModel::layoutAboutToBeChanged, this,
        [&] { statusWhileSorting << view.statusLabel()->text(); });

    Velloc::LogHeaderView *header = view.headerView();
    // The title is in the lower half of the header; the filter box above.
    const QPoint title(
        header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() * 3 / 4);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, title);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(shownTexts(view),
        QStringList({ QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma") }));
    // One click gives a single layout change, announced as sorting.
    QCOMPARE(statusWhileSorting, QStringList({ QStringLiteral("Sorting...") }));
    QTRY_COMPARE(view.statusLabel()->text(), QStringLiteral("Ready (3 items)"));

    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, title);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(shownTexts(view).first(), QStringLiteral("gamma"));

    // Filtering after a sort reports filtering again.
    statusWhileSorting.clear();
    // A refilter after a sort must announce filtering again, not keep the sorting text.
    view.filterModel()->resetModel();
    QCOMPARE(statusWhileSorting, QStringList({ QStringLiteral("Filtering...") }));
}

void TestMessageView::resetAllFilters()
{
    MessageView view { ServerProxyPtr() };
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.messageModel()->appendMessages(someMessages());
    typeFilter(view, 0, QStringLiteral("1"));
    typeFilter(view, 5, QStringLiteral("gam"));
    QTRY_COMPARE_WITH_TIMEOUT(shownTexts(view), QStringList({ QStringLiteral("gamma") }), 3000);

    // Resetting brings back the default "10" in column 0 and empties column 5, both in the boxes
    // and in the model, and the rows come back after the delay.
    view.tableView()->resetAllFilters();
    QCOMPARE(view.headerView()->filterBox(0)->currentText(), QStringLiteral("10"));
    QVERIFY(view.headerView()->filterBox(5)->currentText().isEmpty());
    QCOMPARE(view.messageModel()->filterText(0), QStringLiteral("10"));
    QVERIFY(view.messageModel()->filterText(5).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(view.filterModel()->rowCount(), 3, 3000);
}

void TestMessageView::clearRequestRemovesTheConnection()
{
    MessageView view { ServerProxyPtr() };
    view.messageModel()->appendMessages(someMessages());
    // Removes every row from connection 1, leaving only "gamma" from someMessages.
    view.clearRequestHandler(1);
    QCOMPARE(shownTexts(view), QStringList({ QStringLiteral("gamma") }));
    // An id with no rows removes nothing.
    view.clearRequestHandler(7);
    QCOMPARE(view.messageModel()->rowCount(), 1);
    QTRY_COMPARE(view.statusLabel()->text(), QStringLiteral("Ready (1 item)"));
}

void TestMessageView::statusFollowsEveryRemoval()
{
    // Two servers whose refreshes alternated: the one removed leaves 80
    // separate runs.
    MessageView view { ServerProxyPtr() };
    QList<LogMessage> messages;
    // The connection ids alternate 1, 2, 1, 2 …, so removing connection 2 takes out 80 separate
    // single rows, and the status must reflect them all.
    for (int i = 0; i < 160; ++i)
        messages.append(message(i + 1, 1 + i % 2, secondsAgo(300 - i), QStringLiteral("m%1").arg(i)));
    view.messageModel()->appendMessages(messages);
    QTRY_COMPARE(view.statusLabel()->text(), QStringLiteral("Ready (160 items)"));
    view.clearRequestHandler(2);
    QCOMPARE(view.filterModel()->rowCount(), 80);
    QTRY_COMPARE(view.statusLabel()->text(), QStringLiteral("Ready (80 items)"));
}

void TestMessageView::largeBatchesComeInSlicesAndEndSorted()
{
    MessageView view { ServerProxyPtr() };
    view.show();
    // Sorting newest first before the rows arrive, so each slice must be placed in sorted order as
    // it comes in.
    view.tableView()->sortByColumn(0, Qt::DescendingOrder);
    // Two servers' record ids interleave: the rows fall between each other.
    QList<LogMessage> first, second;
    // Odd ids go to connection 1 and even ids to connection 2, so the second batch's rows fall
    // between those of the first when sorted.
    for (int i = 0; i < 20000; ++i) {
        first << message(2 * i + 1, 1, secondsAgo(60), QStringLiteral("a"));
        second << message(2 * i + 2, 2, secondsAgo(60), QStringLiteral("b"));
    }
    QSignalSpy finished(view.messageModel(), &MessageModel::loadingFinished);
    view.messageModel()->appendMessages(first);
    view.messageModel()->appendMessages(second);
    // Taken in over later turns of the event loop.
    QVERIFY(view.messageModel()->pendingRows() > 0);
    QVERIFY(finished.wait(60000));
    QCOMPARE(view.messageModel()->rowCount(), 40000);
    // Dynamic sorting may not be back on at the moment loading finishes, so the check polls.
    QTRY_VERIFY(view.filterModel()->dynamicSortFilter());
    QCOMPARE(view.filterModel()->rowCount(), 40000);
    // Every id must be lower than the row above it, which proves all 40000 rows ended up in
    // descending order.
    int previous = INT_MAX;
    for (int row = 0; row < view.filterModel()->rowCount(); ++row) {
        const int id = view.filterModel()->index(row, 0).data(Velloc::RecordIdRole).toInt();
        QVERIFY2(id < previous, qPrintable(QStringLiteral("row %1").arg(row)));
        previous = id;
    }
}

VORNEX_TEST_MAIN(TestMessageView)
#include "tst_messageview.moc"
