/*
 * Builds the editing form for one connection and keeps that connection in step with it. Every user
 * edit, whether the check box or a field's textEdited, runs PropertyChanged, which writes all
 * fields into the connection's edited settings at once. Apply then checks for a duplicate server
 * and user through the page's proxy, applies the settings, logs the connection in and saves the
 * list. setConnection fills the form with those signals detached, so loading a connection never
 * writes back into it. showWorkLeftWaiting reports, in the note under the button, work kept for
 * the server a connection pointed at before.
 */
#include "ConnectionView.h"

#include "ConnectionPage.h"
#include "HeaderLabel.h"
#include "ServerProxy.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace Client {

ConnectionView::ConnectionView(ConnectionPage *page)
    : QWidget(page)
    , m_page(page)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setMinimumWidth(220);
    frame->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    outer->addWidget(frame);

    auto *box = new QVBoxLayout(frame);
    m_header = new HeaderLabel(QString(), frame);
    box->addWidget(m_header);

    auto *grid = new QGridLayout;
    m_enabled = new QCheckBox(frame);
    m_host = new QLineEdit(frame);
    m_port = new QLineEdit(frame);
    // A port is no quantity: "51,008" is refused as typed rather than read
    // as something else.
    auto *portValidator = new QIntValidator(1, 65535, m_port);
    // The group-separator rule is added to the validator's own locale, so typed input and the
    // later toInt in PropertyChanged follow the same rules.
    QLocale portLocale = portValidator->locale();
    portLocale.setNumberOptions(portLocale.numberOptions() | QLocale::RejectGroupSeparator);
    portValidator->setLocale(portLocale);
    m_port->setValidator(portValidator);
    m_user = new QLineEdit(frame);
    m_password = new QLineEdit(frame);
    m_password->setEchoMode(QLineEdit::Password);
    grid->addWidget(new QLabel(tr("Enable connection"), frame), 0, 0);
    grid->addWidget(m_enabled, 0, 1);
    grid->addWidget(new QLabel(tr("Host name / IP address"), frame), 1, 0);
    grid->addWidget(m_host, 1, 1);
    grid->addWidget(new QLabel(tr("Port"), frame), 2, 0);
    grid->addWidget(m_port, 2, 1);
    grid->addWidget(new QLabel(tr("User name"), frame), 3, 0);
    grid->addWidget(m_user, 3, 1);
    grid->addWidget(new QLabel(tr("Password"), frame), 4, 0);
    grid->addWidget(m_password, 4, 1);
    box->addLayout(grid);

    // The check interval drives no timer; the hidden edit only carries the
    // stored value to and from the connection.
    m_intervalLabel = new QLabel(tr("Check every (minutes)"), frame);
    m_intervalLabel->hide();
    m_interval = new QLineEdit(frame);
    m_interval->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^(\\d\\d?$|\\d\\.\\d)")), m_interval));
    m_interval->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_apply = new QPushButton(tr("Apply"), frame);
    buttons->addWidget(m_apply);
    box->addLayout(buttons);
    m_note = new QLabel(frame);
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(m_note);
    box->addStretch();

    connect(m_apply, &QPushButton::clicked, this, &ConnectionView::Apply);
    connectFields();
    // Runs last so the form starts empty and disabled with Apply off; its disconnect and reconnect
    // leave each field signal connected exactly once.
    setConnection(nullptr);
}

void ConnectionView::connectFields()
{
    // Must stay balanced with disconnectFields: a second connection would run PropertyChanged
    // twice per edit.
    connect(m_enabled, &QCheckBox::stateChanged, this, &ConnectionView::PropertyChanged);
    for (QLineEdit *edit : { m_host, m_port, m_user, m_password, m_interval })
        connect(edit, &QLineEdit::textEdited, this, &ConnectionView::PropertyChanged);
}

void ConnectionView::disconnectFields()
{
    disconnect(m_enabled, &QCheckBox::stateChanged, this, &ConnectionView::PropertyChanged);
    for (QLineEdit *edit : { m_host, m_port, m_user, m_password, m_interval })
        disconnect(edit, &QLineEdit::textEdited, this, &ConnectionView::PropertyChanged);
}

QString ConnectionView::connectionName() const
{
    // The header's name: the server's reported name, else the edited host, else the word "server"
    // when no connection is shown.
    if (!m_connection)
        return tr("server");
    const QString reported = m_connection->serverName();
    return reported.isEmpty() ? m_connection->settings().host : reported;
}

void ConnectionView::setConnection(ServerConnection *connection)
{
    m_connection = connection;
    // Detached while filling: setChecked emits stateChanged, which would otherwise copy
    // half-filled fields back into the connection.
    disconnectFields();
    const bool set = connection != nullptr;
    if (set) {
        const ServerConnection::ConnectionSettings edited = connection->settings();
        m_enabled->setChecked(edited.enabled);
        m_host->setText(edited.host);
        m_port->setText(QString::number(edited.port));
        m_user->setText(edited.user);
        m_password->setText(edited.password);
        // At most six significant digits, so a stored 2.5 shows as 2.5 rather than a long float
        // tail.
        m_interval->setText(QString::number(double(edited.uptime), 'g', 6));
    } else {
        m_enabled->setChecked(false);
        for (QLineEdit *edit : { m_host, m_port, m_user, m_password, m_interval })
            edit->clear();
    }
    m_enabled->setEnabled(set);
    for (QLineEdit *edit : { m_host, m_port, m_user, m_password, m_interval })
        edit->setEnabled(set);
    m_header->setText(tr("Connection to %1").arg(connectionName()));
    // A freshly shown connection has nothing pending, so Apply waits for the next edit.
    m_apply->setEnabled(false);
    m_note->clear();
    connectFields();
}

void ConnectionView::PropertyChanged()
{
    if (!m_connection)
        return;
    // Every field is written on every edit, not only the one that changed.
    m_connection->setEnabled(m_enabled->isChecked());
    m_connection->setHost(m_host->text());
    // Only a port a server can listen on; anything else leaves the
    // connection unusable until it is put right. Read by the validator's
    // own rules, so whatever it accepts converts.
    bool portOk = m_port->hasAcceptableInput();
    // For "8080" this gives 8080; an empty text or one like "70000" fails hasAcceptableInput,
    // stores port 0 and leaves Apply disabled.
    const int port = portOk ? m_port->validator()->locale().toInt(m_port->text(), &portOk) : 0;
    m_connection->setPort(portOk ? port : 0);
    m_connection->setUser(m_user->text());
    m_connection->setPassword(m_password->text());
    bool ok = false;
    const float minutes = m_interval->text().toFloat(&ok);
    // Text that is not a number stores 0 minutes.
    m_connection->setUptime(ok ? minutes : 0.0f);
    m_header->setText(tr("Connection to %1").arg(connectionName()));
    m_apply->setEnabled(portOk);
}

void ConnectionView::Apply()
{
    // Apply stays off until the next edit, except after a refusal below.
    m_apply->setEnabled(false);
    m_note->clear();
    // Two rows to one server as one user would share what is kept for it
    // and send its queued work twice.
    if (m_connection && m_page && m_page->proxy() && m_page->proxy()->duplicateOf(m_connection)) {
        m_note->setText(tr("Not applied: another connection already goes to this server as this user. "
                           "Change the host, port or user name, or remove one of the two."));
        // Left enabled so the same settings can be applied once the other row is changed or
        // removed.
        m_apply->setEnabled(true);
        return;
    }
    if (m_connection && m_page) {
        // Settings are applied before the login, so it uses the new host, port and user.
        m_connection->applySettings();
        m_page->loginConnection(m_connection);
    }
    // The list is saved, and Changed emitted, even when no connection is shown.
    if (m_page)
        m_page->saveConnections();
    emit Changed();
}

void ConnectionView::showWorkLeftWaiting(const ServerConnection *connection,
    const ServerConnection::ServerKey &before, int jobs, int pushes, int onTheWay)
{
    // A removed connection is told about whatever row is shown.
    const bool removed = m_page && m_page->proxy() && m_page->proxy()->indexOfConnection(connection) < 0;
    // A null connection is ignored, and so are notes for another connection that is still in the
    // proxy.
    if (!connection || (connection != m_connection && !removed))
        return;
    // For host h and port 8080 the server reads "h:8080"; jobs 2 and pushes 1 read through plural
    // forms, as in "2 job(s)" and "1 push(es)".
    const QString server = QStringLiteral("%1:%2").arg(before.host).arg(before.port);
    const QString job = tr("%n job(s)", nullptr, jobs), push = tr("%n push(es)", nullptr, pushes);
    QString text = removed
        ? tr("Removed. Still kept for %1 (user %2): %3 and %4. They are sent there once a connection to "
             "that server as that user is applied; never to another.")
              .arg(server, before.user, job, push)
        : tr("Kept for %1 (user %2): %3 and %4. They are sent there once this connection "
             "points at that server again; never to another.")
              .arg(server, before.user, job, push);
    // Added only when positive, so zero leaves the text as it is.
    if (onTheWay > 0)
        text += QLatin1Char(' ')
            + tr("%n more on the way there at the time: kept for it too if not taken.", nullptr, onTheWay);
    m_note->setText(text);
}

} // namespace Client
