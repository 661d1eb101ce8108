/*
 * Waits for a client that holds the instance lock: it first tries to wake that client, then polls
 * in a local event loop until the lock frees, a wake-up is accepted, the user cancels, or a time
 * bound passes. A 100 ms timer drives the loop; each tick retries take() on the shared
 * InstanceLock, tries a short wake at most once a second, and after one second shows a non-modal
 * notice whose closing cancels the wait. On a timeout the failure text names another host when a
 * holder file names one, and goes to stderr and to a warning box.
 */
#include "StartWait.h"

#include "ClientNames.h"
#include "InstanceLock.h"
#include "QtSingleApplication.h"
#include "ServerProxy.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

// Longer than a closing client may take: closing its connections has its
// own bound, and its pages save their state after it.
constexpr int kAfterCloseMs = 15000;
// Time for the first wake, made before any polling starts.
constexpr int kFirstTryMs = 2000;
// While waiting: short tries, so the notice stays responsive.
constexpr int kRetryEveryMs = 1000;
constexpr int kRetryTryMs = 500;
// Retries and the time bound are checked at this step, so each may come up to one tick late.
constexpr int kTickMs = 100;
// A client that is only starting answers within this; no notice before.
constexpr int kNoticeAfterMs = 1000;

void tellConsole(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

StartWait::StartWait(QtSingleApplication &app, InstanceLock &lock)
    : m_app(app)
    , m_lock(lock)
{ }

int StartWait::waitMs()
{
    bool ok = false;
    // The override is used only when it parses, is positive and lies below the bound; e.g. were
    // closeWaitMs() 10000, the bound is 25000 and a value of 30000 falls back to 25000.
    const int ms = qEnvironmentVariableIntValue("VORNEXCLIENT_START_WAIT_MS", &ok);
    const int bound = ServerProxy::closeWaitMs() + kAfterCloseMs;
    return ok && ms > 0 && ms < bound ? ms : bound;
}

QString StartWait::noticeText()
{
    return tr("VORNEXclient is still running but does not answer; it may be closing. "
              "It starts again as soon as the running one has ended.");
}

QString StartWait::failureText(const QString &otherHost)
{
    if (!otherHost.isEmpty())
        return tr("VORNEXclient cannot start: it runs on %1, which shares this data folder. "
                  "Close it there, and start VORNEXclient again.")
            .arg(otherHost);
    return tr("VORNEXclient cannot start: the one already running neither answers nor ends. "
              "Close it, or end its process, and start VORNEXclient again.");
}

bool StartWait::wake(int timeoutMs) const
{
    // Its channel may live in another folder than this start's.
    QStringList channels = m_lock.publishedChannels();
    // This start's own server name is tried after the published ones.
    if (!channels.contains(m_app.serverName()))
        channels.append(m_app.serverName());
    const QDeadlineTimer deadline(timeoutMs);
    for (const QString &channel : std::as_const(channels)) {
        // Each send gets what is left of one shared deadline, at least 1 ms; e.g. if the first
        // send uses 1800 of 2000 ms, the next gets 200.
        const int left = int(qMax<qint64>(1, deadline.remainingTime()));
        if (QtSingleApplication::sendMessageTo(channel, ClientNames::wakeUpMessage(), left))
            return true;
    }
    return false;
}

StartWait::Outcome StartWait::run()
{
    if (wake(kFirstTryMs))
        return Outcome::Woken;

    QElapsedTimer clock;
    clock.start();
    const int bound = waitMs();
    qint64 lastTry = 0;
    Outcome outcome = Outcome::TimedOut;
    bool done = false;

    QPointer<QMessageBox> notice;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(kTickMs);
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done)
            return;
        // Unavailable counts as free too: only another live holder keeps the wait going, and a
        // failed take holds no lock.
        if (m_lock.take() != InstanceLock::State::HeldElsewhere) {
            outcome = Outcome::Free;
            done = true;
        } else if (clock.elapsed() - lastTry >= kRetryEveryMs) {
            lastTry = clock.elapsed();
            if (wake(kRetryTryMs)) {
                outcome = Outcome::Woken;
                done = true;
            }
        }
        // Checked after the take and the wake, so the tick that reaches the bound still gets its
        // try.
        if (!done && clock.elapsed() >= bound) {
            outcome = Outcome::TimedOut;
            done = true;
        }
        if (!done && !notice && clock.elapsed() >= kNoticeAfterMs) {
            notice = new QMessageBox(
                QMessageBox::Information, ClientNames::applicationName(), noticeText(), QMessageBox::Cancel);
            notice->setAttribute(Qt::WA_DeleteOnClose);
            notice->setModal(false);
            // finished comes on Cancel or on closing the box; the guard keeps it from overwriting
            // an outcome already set.
            connect(notice, &QMessageBox::finished, &loop, [&] {
                if (!done) {
                    outcome = Outcome::Cancelled;
                    done = true;
                    loop.quit();
                }
            });
            tellConsole(noticeText());
            notice->show();
        }
        if (done)
            loop.quit();
    });
    tick.start();
    loop.exec();
    tick.stop();
    if (notice) {
        // Disconnected first, so closing the box here does not reach the handler above.
        notice->disconnect(&loop);
        notice->close();
    }

    if (outcome == Outcome::TimedOut) {
        // heldOnOtherHost reads holder files only for entries not held, and after a timeout none
        // is, since each failed take released them all.
        const QString text = failureText(m_lock.heldOnOtherHost());
        tellConsole(text);
        QMessageBox::warning(nullptr, ClientNames::applicationName(), text);
    }
    return outcome;
}
