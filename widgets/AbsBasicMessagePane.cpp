/*
 * A log pane widget: a table view above a status row holding an elided label and a progress bar
 * that is hidden until filtering starts, with a timer that reloads the data on a fixed period.
 * Callers supply a source model, which is only stored, and a view model, which drives the table
 * and the row count in the status text. Sorting and filtering notifications flip one flag that
 * decides whether a start shows "Filtering..." with progress or "Sorting...". Each refresh
 * remembers the top visible row, reloads, and scrolls back to that row after a short delay handled
 * in timerEvent.
 */
#include "AbsBasicMessagePane.h"

#include "ElidedLabel.h"
#include "LineEditDelegate.h"
#include "LogHeaderView.h"
#include "LogTableView.h"
#include "VerticalHeader.h"

#include <QAbstractItemModel>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>

namespace Velloc {

namespace {

// One height shared by table rows, the status label and the progress bar, so the status row lines
// up with a table row.
constexpr int kRowHeight = 16;
constexpr int kScrollRestoreDelayMs = 50;
constexpr int kRefreshIntervalMs = 2500;

} // namespace

AbsBasicMessagePane::AbsBasicMessagePane(QWidget *parent)
    : QWidget(parent)
{
    // Must run before the layout is built, because it is what sets m_table.
    createTableView();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    m_statusLabel = new ElidedLabel(tr("No data loaded"), this);
    m_statusLabel->setMinimumHeight(kRowHeight);
    m_statusLabel->setMaximumHeight(kRowHeight);
    m_statusLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setMinimumSize(200, kRowHeight);
    m_progressBar->setMaximumSize(200, kRowHeight);
    m_progressBar->setTextVisible(false);
    m_progressBar->hide();

    m_statusRow = new QHBoxLayout;
    m_statusRow->setContentsMargins(0, 0, 0, 0);
    m_statusRow->setSpacing(0);
    m_statusRow->addSpacing(2);
    m_statusRow->addWidget(m_statusLabel);
    // The stretch pushes the progress bar and any added status widgets to the right edge.
    m_statusRow->addStretch(30);
    m_statusRow->addWidget(m_progressBar);
    m_statusRow->addSpacing(2);
    layout->addLayout(m_statusRow);

    m_refreshTimer = new QTimer(this);
    // Not started here; setRefreshingTimer starts it.
    connect(m_refreshTimer, &QTimer::timeout, this, &AbsBasicMessagePane::refreshLogs);
}

AbsBasicMessagePane::~AbsBasicMessagePane()
{
    // Stopped first so that no refresh or scroll restore fires while the pane is being destroyed.
    m_refreshTimer->stop();
    m_scrollTimer.stop();
}

void AbsBasicMessagePane::createTableView()
{
    m_table = new LogTableView(this);

    auto *rows = new VerticalHeader(m_table);
    rows->hide();
    // The minimum first: the default size is bounded by it.
    rows->setMinimumSectionSize(kRowHeight);
    rows->setDefaultSectionSize(kRowHeight);

    auto *columns = new LogHeaderView(m_table);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    columns->setSectionsClickable(true);
    columns->setSectionsMovable(true);

    m_table->setVerticalHeader(rows);
    m_table->setHorizontalHeader(columns);
    // The table hides the indicator of a header it is given while its own
    // sorting is off: show it only once the header is in place.
    columns->setSortIndicator(0, Qt::DescendingOrder);
    columns->setSortIndicatorShown(true);
    m_table->setAlternatingRowColors(true);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setItemDelegate(new LineEditDelegate(this));
}

LogHeaderView *AbsBasicMessagePane::headerView() const
{
    // Null if the horizontal header has since been replaced by one that is not a LogHeaderView.
    return qobject_cast<LogHeaderView *>(m_table->horizontalHeader());
}

void AbsBasicMessagePane::setSourceModel(QAbstractItemModel *model)
{
    m_sourceModel = model;
}

void AbsBasicMessagePane::setViewModel(QAbstractItemModel *model)
{
    m_viewModel = model;
    m_table->setModel(model);
}

void AbsBasicMessagePane::addStatusWidget(QWidget *widget)
{
    // The row holds spacing 0, label 1, stretch 2, bar 3 and spacing 4, so +2 gives index 5, the
    // end. Each later widget is also put at 5, in front of the ones added earlier.
    m_statusRow->insertWidget(m_statusRow->indexOf(m_progressBar) + 2, widget);
}

void AbsBasicMessagePane::storeSettings()
{
    savePaneSettings();
}

void AbsBasicMessagePane::refreshLogs()
{
    QScrollBar *bar = m_table->verticalScrollBar();
    if (m_scrollTimer.isActive()) {
        // The previous reload has not put its top row back yet, so the row
        // it remembered is still the one the user last saw: keep it and
        // wait again from now.
        reloadData();
        m_table->doItemsLayout();
        m_scrollTimer.start(kScrollRestoreDelayMs, this);
        return;
    }

    // The cell at (1,1) is the top-left visible one. A persistent index keeps following its row
    // while reloadData changes the model.
    m_topIndex = QPersistentModelIndex(m_table->indexAt(QPoint(1, 1)));
    // With no scrolling, value, minimum and maximum are all 0, so both flags are true and the bar
    // ends at its minimum.
    const bool atBottom = bar->value() == bar->maximum();
    const bool atTop = bar->value() == bar->minimum();

    reloadData();
    // The scroll range follows the new rows only after the view's layout.
    m_table->doItemsLayout();

    if (atBottom)
        bar->setValue(bar->maximum());
    if (atTop)
        bar->setValue(bar->minimum());
    if (atBottom || atTop) {
        m_topIndex = QPersistentModelIndex();
        return;
    }
    // Hides the jump between the reload and the restore. Updates are turned back on in timerEvent.
    setUpdatesEnabled(false);
    m_scrollTimer.start(kScrollRestoreDelayMs, this);
}

void AbsBasicMessagePane::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_scrollTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    m_scrollTimer.stop();
    setUpdatesEnabled(true);
    // Skipped if the row is gone or the view model was swapped in the meantime.
    if (m_topIndex.isValid() && m_topIndex.model() == m_table->model())
        m_table->scrollTo(m_topIndex, QAbstractItemView::PositionAtTop);
    m_topIndex = QPersistentModelIndex();
}

void AbsBasicMessagePane::setSortingFlag()
{
    // Only finishedFiltering sets the flag back to true, so it marks the next start as a sort.
    m_filtering = false;
}

void AbsBasicMessagePane::startedFiltering()
{
    if (m_filtering) {
        m_statusLabel->setText(tr("Filtering..."));
        // Painted at once, because the filtering or sorting that follows does not go back to the
        // event loop first.
        m_statusLabel->repaint();
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(0);
        m_progressBar->show();
    } else {
        m_statusLabel->setText(tr("Sorting..."));
        m_statusLabel->repaint();
    }
}

void AbsBasicMessagePane::finishedFiltering()
{
    m_filtering = true;
    m_progressBar->hide();
}

void AbsBasicMessagePane::finishedUpdate()
{
    // The count is read 50 ms later from the event loop, not during the update itself.
    QTimer::singleShot(50, this, &AbsBasicMessagePane::updateMessage);
}

void AbsBasicMessagePane::updateMessage()
{
    // With no view model set, the label reads "0 items".
    const int rows = m_viewModel ? m_viewModel->rowCount() : 0;
    if (rows == 1)
        m_statusLabel->setText(tr("Ready (%1 item)").arg(rows));
    else
        m_statusLabel->setText(tr("Ready (%1 items)").arg(rows));
    // From the event loop: painted with the rest of the window. A repaint
    // here would paint every dirty widget at once, after each slice of a
    // large batch.
    m_statusLabel->update();
}

void AbsBasicMessagePane::resetEditors()
{
    m_table->reset();
}

void AbsBasicMessagePane::setRefreshingTimer()
{
    // Loads at once instead of waiting one full interval. Calling start again restarts a timer
    // that is already running.
    refreshLogs();
    m_refreshTimer->start(kRefreshIntervalMs);
}

void AbsBasicMessagePane::contextMenuEvent(QContextMenuEvent *event)
{
    // Accepted so the event does not go on to the parent; the table builds the menu for the pane.
    event->accept();
    m_table->showContextMenu(event->globalPos(), LogTableView::PaneMenu);
}

} // namespace Velloc
