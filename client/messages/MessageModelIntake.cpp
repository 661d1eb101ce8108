// The Messages model's intake: batches taken in slices sized by the clock,
// repeated texts shared, a connection's rows removed.
#include "MessageModel.h"

#include "Disposal.h"
#include "LogRoles.h"
#include "MessageNames.h"
#include "TimeTextCache.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QLabel>

#include <limits>
#include <utility>

namespace Client {

namespace {

// Beyond this many separate runs, removing a connection's rows one run at
// a time costs more than rebuilding the table.
constexpr int kMaxRemovalRuns = 32;
// A batch up to this size comes in at once, and a slice is never smaller:
// each costs the proxies a pass; the first slice of a larger batch, whose
// time sizes the next.
constexpr int kMinSliceRows = 500;
constexpr int kFirstSliceRows = 2000;

} // namespace

bool MessageModel::reloadData()
{
    return true;
}

void MessageModel::loadMessages(const QString &key)
{
    QList<LogMessage> batch;
    if (m_proxy)
        m_proxy->getLogData(key, batch);
    appendMessages(batch);
}

void MessageModel::appendMessages(const QList<LogMessage> &messages)
{
    if (messages.isEmpty())
        return;
    if (pendingRows() == 0 && messages.size() <= kMinSliceRows) {
        const bool showLoading = m_rows.isEmpty() && !m_showsLoading;
        if (showLoading)
            startLoading();
        insertRows(messages.constData(), messages.size());
        forgetRecentTexts();
        if (showLoading)
            endLoading();
        return;
    }
    // Taking in a large batch at once would hold up the window for as long
    // as the views and proxies need for all of it.
    if (m_rows.isEmpty() && !m_showsLoading)
        startLoading();
    int lowest = std::numeric_limits<int>::max();
    int highest = std::numeric_limits<int>::min();
    for (const LogMessage &message : messages) {
        lowest = qMin(lowest, message.recordId);
        highest = qMax(highest, message.recordId);
    }
    const bool newerThanAll = lowest > m_highestId;
    if (pendingRows() == 0)
        m_sliceRows = kFirstSliceRows;
    m_highestId = qMax(m_highestId, highest);
    if (pendingRows() == 0) {
        m_pending = messages;
        m_pendingFrom = 0;
    } else {
        m_pending.append(messages);
    }
    emit batchQueued(newerThanAll);
    m_feedTimer->start();
}

void MessageModel::feedSlice()
{
    const qsizetype left = m_pending.size() - m_pendingFrom;
    if (left <= 0)
        return;
    const qsizetype count = qMin<qsizetype>(left, m_sliceRows);
    QElapsedTimer clock;
    clock.start();
    insertRows(m_pending.constData() + m_pendingFrom, count);
    m_pendingFrom += count;
    // The next slice takes as many rows as fit in the target at the pace
    // of this one, views and proxies included; it grows at most fourfold,
    // so a slower pace ahead costs at most a few targets once.
    const double ms = qMax(clock.nsecsElapsed() / 1e6, 0.1);
    if (count == m_sliceRows || ms > SliceTargetMs)
        m_sliceRows = int(qBound(double(kMinSliceRows), count * SliceTargetMs / ms, 4.0 * count));
    if (m_pendingFrom < m_pending.size()) {
        m_feedTimer->start();
        return;
    }
    // The batch's own copies of the texts go with it, and the memory they
    // held back to the system.
    forgetRecentTexts();
    disposeInBackground(std::exchange(m_pending, QList<LogMessage>()), true);
    m_pendingFrom = 0;
    endLoading();
    emit loadingFinished();
}

void MessageModel::startLoading()
{
    if (!m_statusLabel)
        return;
    m_showsLoading = true;
    m_savedStatus = m_statusLabel->text();
    m_statusLabel->setText(tr("Loading messages..."));
    m_statusLabel->repaint();
}

void MessageModel::endLoading()
{
    if (!m_showsLoading)
        return;
    m_showsLoading = false;
    if (m_statusLabel) {
        m_statusLabel->setText(m_savedStatus);
        m_statusLabel->repaint();
    }
}

void MessageModel::insertRows(const LogMessage *first, qsizetype count)
{
    if (count <= 0)
        return;
    // A batch larger than the limit keeps its newest part.
    const qsizetype kept = qMin<qsizetype>(count, m_maximumRows);
    if (kept < count) {
        m_droppedRows += count - kept;
        emit rowsDropped(m_droppedRows);
    }
    first += count - kept;
    const qsizetype excess = m_rows.size() + kept - m_maximumRows;
    if (excess > 0)
        dropOldest(int(excess));
    const int at = int(m_rows.size());
    beginInsertRows(QModelIndex(), at, at + int(kept) - 1);
    takeIn(first, kept);
    endInsertRows();
}

QString MessageModel::shared(const QString &text)
{
    // A reply's repeated texts arrive already shared: the same copy again
    // is known without hashing its characters.
    const int slot = int((quintptr(text.constData()) >> 4) % kRecentTexts);
    Recent &recent = m_recentTexts[slot];
    if (recent.in.constData() == text.constData() && recent.in.size() == text.size())
        return recent.out;
    recent.in = text;
    const auto it = m_texts.constFind(text);
    if (it != m_texts.cend())
        return recent.out = *it;
    m_texts.insert(text);
    return recent.out = text;
}

void MessageModel::forgetRecentTexts()
{
    // They hold the batch's own copies, which are to go with it.
    for (Recent &recent : m_recentTexts)
        recent = Recent();
}

void MessageModel::takeIn(const LogMessage *first, qsizetype count)
{
    for (const LogMessage *message = first; message != first + count; ++message)
        m_highestId = qMax(m_highestId, message->recordId);
    // Room for the whole batch at once: growing by each slice would copy
    // every row again per slice and hold the old and the new table at once.
    const qsizetype needed = m_rows.size() + qMax(count, qsizetype(pendingRows()));
    if (m_rows.capacity() < needed) {
        m_rows.reserve(needed + needed / 8);
        m_shown.reserve(needed + needed / 8);
    }
    for (const LogMessage *message = first; message != first + count; ++message) {
        LogMessage row = *message;
        // A copy of its own, made here: the text the reply came with sits
        // among the reading thread's freed memory, which then cannot go
        // back to the system while any row holds a piece of it.
        row.message = QString(row.message.constData(), row.message.size());
        row.server = shared(row.server);
        row.module = shared(row.module);
        row.flow = shared(row.flow);
        row.job = shared(row.job);
        row.type = shared(row.type);
        // The shared copy stays as long as the model: its place names it.
        auto module = m_shownModules.constFind(row.module.constData());
        if (module == m_shownModules.cend())
            module = m_shownModules.insert(row.module.constData(), localizedModule(row.module));
        m_shown.append({ m_timeTexts->text(row.timeStamp), module.value() });
        m_rows.append(std::move(row));
    }
}

void MessageModel::dropOldest(int count)
{
    if (count <= 0 || m_rows.isEmpty())
        return;
    count = qMin(count, int(m_rows.size()));
    beginRemoveRows(QModelIndex(), 0, count - 1);
    m_rows.remove(0, count);
    m_shown.remove(0, count);
    std::vector<int> &keys = m_sortKeys.keys;
    keys.erase(keys.begin(), keys.begin() + qMin<std::ptrdiff_t>(count, std::ptrdiff_t(keys.size())));
    endRemoveRows();
    m_droppedRows += count;
    emit rowsDropped(m_droppedRows);
}

void MessageModel::setMaximumRows(int rows)
{
    m_maximumRows = qMax(1, rows);
    if (m_rows.size() > m_maximumRows)
        dropOldest(int(m_rows.size()) - m_maximumRows);
}

void MessageModel::removeConnectionMessages(int connectionId)
{
    if (pendingRows() > 0) {
        QList<LogMessage> kept;
        for (qsizetype i = m_pendingFrom; i < m_pending.size(); ++i) {
            if (m_pending.at(i).connectionId != connectionId)
                kept.append(m_pending.at(i));
        }
        m_pending = kept;
        m_pendingFrom = 0;
        if (m_pending.isEmpty()) {
            m_feedTimer->stop();
            endLoading();
            emit loadingFinished();
        }
    }
    // Runs of the connection's rows, last first, so earlier rows keep their
    // numbers while later ones go.
    QList<QPair<int, int>> runs;
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (m_rows.at(row).connectionId != connectionId)
            continue;
        if (!runs.isEmpty() && runs.last().first == row + 1)
            runs.last().first = row;
        else
            runs.append({ row, row });
    }
    if (runs.isEmpty())
        return;
    std::vector<int> &keys = m_sortKeys.keys;
    if (runs.size() > kMaxRemovalRuns) {
        beginResetModel();
        // Keyed rows are a prefix of the rows, and stay one.
        const std::size_t keyedBefore = keys.size();
        std::size_t keyed = 0;
        int kept = 0;
        for (int row = 0; row < m_rows.size(); ++row) {
            if (m_rows.at(row).connectionId == connectionId)
                continue;
            if (kept != row) {
                m_rows[kept] = std::move(m_rows[row]);
                m_shown[kept] = std::move(m_shown[row]);
            }
            if (std::size_t(row) < keyedBefore)
                keys[keyed++] = keys[std::size_t(row)];
            ++kept;
        }
        m_rows.resize(kept);
        m_shown.resize(kept);
        keys.resize(keyed);
        endResetModel();
        return;
    }
    for (const QPair<int, int> &run : runs) {
        beginRemoveRows(QModelIndex(), run.first, run.second);
        const int count = run.second - run.first + 1;
        m_rows.remove(run.first, count);
        m_shown.remove(run.first, count);
        if (std::size_t(run.first) < keys.size())
            keys.erase(keys.begin() + run.first,
                keys.begin() + qMin<std::ptrdiff_t>(run.second + 1, std::ptrdiff_t(keys.size())));
        endRemoveRows();
    }
}

} // namespace Client
