/*
 * The Messages model's reading side: cell text, colours and tooltips by role, header titles with
 * each column's filter text and history, and integer sort keys that order rows by a column. Most
 * roles go through displayText(), which reads the record from m_rows and the time and module made
 * at intake from m_shown, so the two lists must keep the same length and order. Storing a typed
 * filter text restarts a single-shot timer whose timeout emits filterStringsChanged. Sort keys are
 * cached in m_sortKeys and made again when the column, case or locale choice changes, or when too
 * few rows are keyed.
 */
#include "MessageModel.h"

#include "LocalizeManager.h"
#include "LogRoles.h"
#include "MessageNames.h"
#include "TimeTextCache.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace Client {

namespace {

// The margin is in pixels, taken off the cell width before the text is measured; the line
// constants drive breakLines().
constexpr int kToolTipMargin = 6;
constexpr int kLineLength = 100;
constexpr int kLineOverrun = 20;

// Unknown types give an empty QVariant, so the view falls back to its default text colour.
QVariant typeColour(const QString &type)
{
    if (type == QLatin1String("error"))
        return QColor(220, 0, 0);
    if (type == QLatin1String("warning"))
        return QColor(220, 150, 0);
    if (type == QLatin1String("info"))
        return QColor(0, 0, 0);
    if (type == QLatin1String("debug"))
        return QColor(0, 0, 255);
    if (type == QLatin1String("assert"))
        return QColor(255, 0, 255);
    return QVariant();
}

// The locale's short date with a time to the second: log messages a few
// seconds apart must not look alike, and the short time format of most
// locales has no seconds. The zone name of the long format is left out.
QString dateFormat()
{
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}

// Copies the locale's long time format, skipping each unquoted 't' (the time zone field in Qt
// formats); a quote toggles the state and is kept, so literal text passes through whole.
// simplified() then drops the space the zone left, e.g. "HH:mm:ss t" becomes "HH:mm:ss".
QString timeFormat()
{
    const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    QString time;
    bool quoted = false;
    for (const QChar ch : format) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && ch == QLatin1Char('t'))
            continue;
        time += ch;
    }
    return time.simplified();
}

QString dateTimeFormat()
{
    return dateFormat() + QLatin1Char(' ') + timeFormat();
}

// With localeAware set, `cs` plays no part: the locale decides case.
int compareTexts(const QString &left, const QString &right, Qt::CaseSensitivity cs, bool localeAware)
{
    return localeAware ? left.localeAwareCompare(right) : left.compare(right, cs);
}

} // namespace

MessageModel::MessageModel(const ServerProxyPtr &proxy, QObject *parent)
    : QAbstractTableModel(parent)
    , m_proxy(proxy)
    , m_timeTexts(std::make_unique<TimeTextCache>(dateFormat(), timeFormat()))
    , m_filterTimer(new QTimer(this))
    , m_feedTimer(new QTimer(this))
{
    // An interval of 0 on a single-shot timer runs feedSlice on the next turn of the event loop,
    // after pending repaints.
    m_feedTimer->setSingleShot(true);
    m_feedTimer->setInterval(0);
    connect(m_feedTimer, &QTimer::timeout, this, &MessageModel::feedSlice);
    // Single-shot, and restarted on each filter edit, so only the last edit within the delay is
    // announced.
    m_filterTimer->setSingleShot(true);
    connect(m_filterTimer, &QTimer::timeout, this, &MessageModel::filterChanged);

    m_titles = { tr("Time stamp"), tr("Server name"), tr("Module"), tr("Flow name"), tr("Job name"),
        tr("Message") };
    m_toolTips = { tr("The moment in time when this message was issued"), tr("The name of the server"),
        tr("The name of the module that issued this message"),
        tr("The name of the flow driving the operation"), tr("The name of the job for the operation"),
        tr("The message text") };
    // One filter text per column; the time column starts with a text of its own, the rest empty.
    m_filterTexts = QStringList(ColumnCount, QString());
    m_filterTexts[TimeColumn] = QStringLiteral("10");
    // One empty history per column, so headerData can use at() for every valid section.
    for (int i = 0; i < ColumnCount; ++i)
        m_histories.append(QStringList());
}

MessageModel::~MessageModel() = default;

QModelIndex MessageModel::index(int row, int column, const QModelIndex &parent) const
{
    // Sorting asks for two indexes per comparison: no virtual calls here.
    if (parent.isValid() || row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount)
        return QModelIndex();
    return createIndex(row, column);
}

int MessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MessageModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

Qt::ItemFlags MessageModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editable so the pane's read-only editor can open to select text.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant MessageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_titles.at(section);
    case Qt::ToolTipRole:
        return m_toolTips.at(section);
    case Velloc::FilterTextRole:
        return m_filterTexts.at(section);
    case Velloc::FilterHistoryRole:
        return m_histories.at(section);
    default:
        return QVariant();
    }
}

// Only FilterTextRole starts the delay timer; the two reset roles store the value and report the
// header change without announcing a new filter. A section out of range gives false.
bool MessageModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::setHeaderData(section, orientation, value, role);
    switch (role) {
    case Velloc::FilterTextRole:
    case Velloc::FilterTextResetRole:
        if (section < 0 || section >= ColumnCount)
            return false;
        m_filterTexts[section] = value.toString();
        emit headerDataChanged(orientation, section, section);
        if (role == Velloc::FilterTextRole)
            m_filterTimer->start(FilterDelayMs);
        return true;
    case Velloc::FilterHistoryRole:
    case Velloc::FilterHistoryResetRole:
        if (section < 0 || section >= ColumnCount)
            return false;
        m_histories[section] = value.toStringList();
        emit headerDataChanged(orientation, section, section);
        return true;
    default:
        return QAbstractTableModel::setHeaderData(section, orientation, value, role);
    }
}

const QString &MessageModel::displayText(int row, int column) const
{
    // Returned by reference, so an unknown column needs an object that outlives the call.
    static const QString none;
    // The row is not checked here; callers pass a row below rowCount().
    const LogMessage &message = m_rows.at(row);
    switch (column) {
    case TimeColumn:
        return m_shown.at(row).time;
    case ServerColumn:
        return message.server;
    case ModuleColumn:
        return m_shown.at(row).module;
    case FlowColumn:
        return message.flow;
    case JobColumn:
        return message.job;
    case MessageColumn:
        return message.message;
    default:
        return none;
    }
}

// Rows and columns below zero are left to isValid(); the record id and time stamp are given only
// for the time column.
QVariant MessageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount)
        return QVariant();
    const LogMessage &message = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::ToolTipRole:
        return toolTip(index);
    case Qt::ForegroundRole:
        return typeColour(message.type);
    case Velloc::RecordIdRole:
        return index.column() == TimeColumn ? QVariant(message.recordId) : QVariant();
    case Velloc::TimeStampRole:
        return index.column() == TimeColumn ? QVariant(message.timeStamp) : QVariant();
    default:
        return QVariant();
    }
}

QString MessageModel::timeText(const QDateTime &time)
{
    if (!time.isValid())
        return QString();
    // Made once, from the locale at the first call.
    static const QString format = dateTimeFormat();
    return QLocale::system().toString(time.toLocalTime(), format);
}

// Translations are cached in a mutable hash, which is how a const method can fill it; an empty
// module returns at once without a lookup.
QString MessageModel::localizedModule(const QString &module) const
{
    if (module.isEmpty())
        return module;
    auto it = m_moduleNames.constFind(module);
    if (it == m_moduleNames.cend()) {
        it = m_moduleNames.insert(module,
            Tamsor::LocalizeManager::instance()->translateModule(module, MessageNames::loggingContext()));
    }
    return it.value();
}

// Keys are reused while they cover at least seven eighths of the rows. E.g. 8000 rows: 7000 keys
// are reused (8000 - 1000), 6999 are made again. A change of column, case or locale always makes
// them again.
const std::vector<int> &MessageModel::sortKeys(int column, Qt::CaseSensitivity cs, bool localeAware) const
{
    // Rows that came in since are compared by text; once they are many,
    // the keys are made again.
    const std::size_t rows = std::size_t(m_rows.size());
    if (m_sortKeys.column != column || m_sortKeys.cs != cs || m_sortKeys.localeAware != localeAware
        || m_sortKeys.keys.size() < rows - rows / 8)
        buildSortKeys(column, cs, localeAware);
    return m_sortKeys.keys;
}

// Unlike sortKeys(), any difference between key and row counts makes them again.
void MessageModel::refreshSortKeys(int column, Qt::CaseSensitivity cs, bool localeAware) const
{
    if (m_sortKeys.column != column || m_sortKeys.cs != cs || m_sortKeys.localeAware != localeAware
        || m_sortKeys.keys.size() != std::size_t(m_rows.size()))
        buildSortKeys(column, cs, localeAware);
}

// The time column is keyed by record id as it stands; a column out of range leaves every key 0.
void MessageModel::buildSortKeys(int column, Qt::CaseSensitivity cs, bool localeAware) const
{
    m_sortKeys.column = column;
    m_sortKeys.cs = cs;
    m_sortKeys.localeAware = localeAware;
    std::vector<int> &keys = m_sortKeys.keys;
    const int rows = int(m_rows.size());
    keys.assign(std::size_t(rows), 0);
    if (column == TimeColumn) {
        for (int row = 0; row < rows; ++row)
            keys[std::size_t(row)] = m_rows.at(row).recordId;
        return;
    }
    if (column < 0 || column >= ColumnCount)
        return;
    // Each distinct text is compared only with other distinct texts: most
    // columns hold few, and the messages repeat.
    QHash<QString, int> numbers;
    // Each distinct text gets a number in the order it is first seen, and each row's key starts as
    // its text's number.
    QList<QString> distinct;
    for (int row = 0; row < rows; ++row) {
        const QString &text = displayText(row, column);
        auto it = numbers.constFind(text);
        if (it == numbers.cend()) {
            it = numbers.insert(text, int(distinct.size()));
            distinct.append(text);
        }
        keys[std::size_t(row)] = it.value();
    }
    // The numbers are sorted by text, and each number then gets the rank of its text. E.g. rows
    // "b","a","b" number b=0, a=1; the sorted order is [1,0], so the rank of a is 0 and of b is 1,
    // and the keys become [1,0,1].
    std::vector<int> order(std::size_t(distinct.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
        [&](int a, int b) { return compareTexts(distinct.at(a), distinct.at(b), cs, localeAware) < 0; });
    std::vector<int> rank(order.size());
    int current = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Texts that compare equal (other case, or alike in the locale)
        // share a key, so the sort keeps their order as the text sort did.
        if (i > 0 && compareTexts(distinct.at(order[i - 1]), distinct.at(order[i]), cs, localeAware) != 0)
            ++current;
        rank[std::size_t(order[i])] = current;
    }
    for (int &key : keys)
        key = rank[std::size_t(key)];
}

// Walks from the view's model down to this one, putting each proxy in front, then maps outward
// through them. The result is invalid if the chain meets a model that is not a proxy or never
// reaches this one; m_view must be set.
QModelIndex MessageModel::mapToView(const QModelIndex &index) const
{
    // The view may show this model through one or more proxies.
    QList<const QAbstractProxyModel *> chain;
    const QAbstractItemModel *model = m_view->model();
    while (model && model != this) {
        const auto *proxy = qobject_cast<const QAbstractProxyModel *>(model);
        if (!proxy)
            return QModelIndex();
        chain.prepend(proxy);
        model = proxy->sourceModel();
    }
    if (!model)
        return QModelIndex();
    QModelIndex mapped = index;
    for (const QAbstractProxyModel *proxy : chain)
        mapped = proxy->mapFromSource(mapped);
    return mapped;
}

// An empty string, so no tooltip, when the text fits the cell less the margin; with no view set,
// the broken text is always given.
QVariant MessageModel::toolTip(const QModelIndex &index) const
{
    const QString text = displayText(index.row(), index.column());
    if (m_view) {
        const int available = m_view->visualRect(mapToView(index)).width() - kToolTipMargin;
        if (QFontMetrics(QApplication::font()).horizontalAdvance(text) <= available)
            return QString();
    }
    return breakLines(text);
}

// Up to 100 characters go on a line, then the next space becomes a line break. If no space comes
// within 20 more characters, a break is forced: a 130-character word gives 120 characters, a
// break, then the last 10. After a forced break the character that follows is not counted, so that
// line can run one past.
QString MessageModel::breakLines(const QString &text)
{
    QString lines;
    lines.reserve(text.size() + text.size() / kLineLength + 1);
    int count = 0;
    int overrun = 0;
    for (const QChar ch : text) {
        if (count < kLineLength) {
            lines += ch;
            ++count;
        } else if (ch.isSpace()) {
            lines += QLatin1Char('\n');
            count = 0;
            overrun = 0;
        } else if (overrun < kLineOverrun) {
            lines += ch;
            ++overrun;
        } else {
            lines += QLatin1Char('\n');
            lines += ch;
            count = 0;
            overrun = 0;
        }
    }
    return lines;
}

// The label and view are held through QPointer, so they read as null once destroyed.
void MessageModel::setStatusLabel(QLabel *label)
{
    m_statusLabel = label;
}

void MessageModel::setView(QAbstractItemView *view)
{
    m_view = view;
}

// Fired by the filter delay timer.
void MessageModel::filterChanged()
{
    emit filterStringsChanged();
}

} // namespace Client
