/*
 * Presents the proxy's connections as a table for Qt views and lets callers add, remove and
 * refresh them. No rows are kept here: each call reads the proxy by row number, so counts and
 * cells follow its current list. The proxy's about-to-be-added/added and
 * about-to-be-removed/removed signals are relayed into begin/end insert and remove calls, which
 * keeps attached views in step while the proxy's list changes.
 */
#include "ConnectionTableModel.h"

#include "ConnectionNames.h"
#include "ServerConnection.h"
#include "WorkFlags.h"

#include <QDateTime>
#include <QLocale>

ConnectionTableModel::ConnectionTableModel(const ServerProxyPtr &proxy, QObject *parent)
    : QAbstractTableModel(parent)
    , m_proxy(proxy)
{
    // Without a proxy nothing is connected and the model stays empty, as rowCount then reports
    // zero.
    if (!m_proxy)
        return;
    ServerProxy *source = m_proxy.get();
    connect(source, &ServerProxy::connectionAboutToBeAdded, this,
        &ConnectionTableModel::connectionAboutToBeAdded);
    connect(source, &ServerProxy::connectionAdded, this, &ConnectionTableModel::connectionAdded);
    connect(source, &ServerProxy::connectionAboutToBeRemoved, this,
        &ConnectionTableModel::connectionAboutToBeRemoved);
    connect(source, &ServerProxy::connectionRemoved, this, &ConnectionTableModel::connectionRemoved);
}

ConnectionTableModel::~ConnectionTableModel() = default;

int ConnectionTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children, and a missing proxy reads as no rows.
    return parent.isValid() || !m_proxy ? 0 : m_proxy->getConnectionCount();
}

int ConnectionTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConnectionTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    // The row number is the proxy's index, so a row the proxy no longer has yields null here and
    // an empty value.
    const ServerConnection *connection = connectionAt(index.row());
    if (!connection)
        return QVariant();
    // The whole status too: this tooltip stands in for the one of a cut text.
    if (role == Qt::ToolTipRole && index.column() == StatusColumn && connection->isSecure())
        return connection->statusText() + QLatin1Char('\n')
            + tr("Held to encryption (SSL): this connection never logs in without it. To use the server "
                 "without encryption, write its host with http:// and apply.");
    switch (index.column()) {
    case EnabledColumn:
        if (role != Qt::CheckStateRole)
            return QVariant();
        // Three states: unchecked when the edited settings disable it, checked when enabled and
        // online, partially checked when enabled but not online.
        if (!connection->settings().enabled)
            return Qt::Unchecked;
        return connection->isOnline() ? Qt::Checked : Qt::PartiallyChecked;
    case ServerNameColumn:
        // Display and sorting share one value; a server that has reported no name falls back to
        // the edited host.
        if (role == Qt::DisplayRole || role == SortRole) {
            const QString name = connection->serverName();
            return name.isEmpty() ? connection->settings().host : name;
        }
        return QVariant();
    case StatusColumn:
        if (role == Qt::DisplayRole || role == SortRole)
            return connection->statusText();
        return QVariant();
    case LastCheckedColumn: {
        // Sorting uses the QDateTime itself, so rows order by time rather than by the locale's
        // text; an invalid time displays as empty.
        const QDateTime checked = connection->lastCheckTime();
        if (role == SortRole)
            return checked;
        if (role == Qt::DisplayRole)
            return checked.isValid() ? QLocale::system().toString(checked, QLocale::ShortFormat) : QString();
        return QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant ConnectionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case EnabledColumn:
        return tr("Enabled");
    case ServerNameColumn:
        return tr("Server name");
    case StatusColumn:
        return tr("Status");
    case LastCheckedColumn:
        return tr("Last checked");
    default:
        return QVariant();
    }
}

ServerConnection *ConnectionTableModel::addConnection()
{
    if (!m_proxy)
        return nullptr;
    // The new row starts with empty host, user and password and the default port, and then gets a
    // fresh connection id; without a proxy the caller gets null.
    const int index = m_proxy->addConnection(QString(), QString(), QString(), ConnectionNames::kDefaultPort);
    ServerConnection *connection = m_proxy->getConnection(index);
    if (connection)
        connection->setConnectionId(ServerConnection::nextConnectionId());
    return connection;
}

void ConnectionTableModel::removeConnection(ServerConnection *connection)
{
    if (!m_proxy || !connection)
        return;
    // Walks backwards so removing a row does not shift rows still to be checked; every row holding
    // this pointer is removed.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (m_proxy->getConnection(row) == connection)
            m_proxy->removeConnection(row);
    }
}

void ConnectionTableModel::updateConnection(int row)
{
    // rowCount is zero without a proxy, so this range check also guards the proxy calls below.
    if (row < 0 || row >= rowCount())
        return;
    m_proxy->startUpdatingConData(m_proxy->getConnection(row), UpdateFlags::All);
    updateRow(row);
}

void ConnectionTableModel::updateAllConnections()
{
    if (!m_proxy)
        return;
    m_proxy->startUpdatingData(UpdateFlags::All);
    // Any row outside the table, such as -1, makes updateRow refresh every row.
    updateRow(-1);
}

QModelIndex ConnectionTableModel::indexOfConnection(const ServerConnection *connection) const
{
    // rowCount is zero without a proxy, so the loop never reaches the proxy then; a connection not
    // found gives an invalid index.
    const int count = rowCount();
    for (int row = 0; row < count; ++row) {
        if (m_proxy->getConnection(row) == connection)
            return index(row, ServerNameColumn);
    }
    return QModelIndex();
}

ServerConnection *ConnectionTableModel::connectionAt(int row) const
{
    return m_proxy ? m_proxy->getConnection(row) : nullptr;
}

void ConnectionTableModel::updateRow(int row)
{
    const int count = rowCount();
    if (count == 0)
        return;
    // Marks every column of the one row, or of the whole table when the row is out of range.
    if (row >= 0 && row < count)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    else
        emit dataChanged(index(0, 0), index(count - 1, ColumnCount - 1));
}

void ConnectionTableModel::connectionAboutToBeAdded(int index)
{
    // Paired with connectionAdded: the proxy's add must fall between beginInsertRows and
    // endInsertRows for views to stay consistent.
    beginInsertRows(QModelIndex(), index, index);
}

void ConnectionTableModel::connectionAdded(int index)
{
    Q_UNUSED(index);
    endInsertRows();
}

void ConnectionTableModel::connectionAboutToBeRemoved(int index)
{
    // Paired with connectionRemoved in the same way as insertion above.
    beginRemoveRows(QModelIndex(), index, index);
}

void ConnectionTableModel::connectionRemoved(int index)
{
    Q_UNUSED(index);
    endRemoveRows();
}
