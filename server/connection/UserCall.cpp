/*
 * Runs a caller-given body against a user proxy built for a target and gathers an Outcome: the
 * gSOAP error code, how far sending got, any bound breached and a fault text. runHere does it on
 * the calling thread; run does it for this object and stores the result in m_outcome. In run, a
 * SoapCanceller is published under m_mutex so that cancel() from another thread can cut the call
 * short. A cancel that comes before the call starts is kept in m_cancelled instead.
 */
#include "UserCall.h"

#include "ServerConnection.h"
#include "SoapCanceller.h"

#include <QMutexLocker>

#include <ombrelServiceProxy.h>

namespace {

QString faultTextOf(struct soap *soap, int soapError)
{
    // Only fault codes carry a server fault string; transport and memory errors give a null text.
    if (soapError != SOAP_CLI_FAULT && soapError != SOAP_SVR_FAULT && soapError != SOAP_FAULT)
        return QString();
    const char *text = soap_fault_string(soap);
    if (!text)
        return QString();
    // Bounded like any other string of a reply, but a line for a message box;
    // never cut inside a character beyond 16 bits.
    const QString whole = QString::fromUtf8(text).trimmed();
    // A reply of 1500 units whose unit at index 999 is a high surrogate is cut to 999 units, so
    // its low half is never left out alone.
    const int cut = whole.size() > 1000 && whole.at(999).isHighSurrogate() ? 999 : 1000;
    return whole.left(cut);
}

} // namespace

bool UserCall::Outcome::answered() const
{
    // True when the server replied at all, with success or with a fault; any other code means no
    // reply came.
    return soapError == SOAP_OK || soapError == SOAP_CLI_FAULT || soapError == SOAP_SVR_FAULT
        || soapError == SOAP_FAULT;
}

UserCall::UserCall(const Target &target, Body body)
    : m_target(target)
    , m_body(std::move(body))
{ }

UserCall::~UserCall()
{
    if (isRunning()) {
        // Cancelling first makes a hanging call end, so the wait that follows does not block on
        // it.
        cancel();
        wait();
    }
}

void UserCall::cancel()
{
    const QMutexLocker lock(&m_mutex);
    m_cancelled = true;
    if (m_canceller)
        m_canceller->cancel();
}

UserCall::Outcome UserCall::runHere(const Target &target, const Body &body)
{
    Outcome outcome;
    // No endpoint: nothing is sent, and the result is reported as SOAP_TCP_ERROR, as run does.
    if (target.endpoint.isEmpty()) {
        outcome.soapError = SOAP_TCP_ERROR;
        return outcome;
    }
    const std::unique_ptr<ombrel::Service> proxy(ServerConnection::createUserProxy(target));
    if (!proxy->soap) {
        outcome.soapError = SOAP_EOM;
        return outcome;
    }
    // Reach, breach and fault text are all read before soap_destroy and soap_end free the
    // context's data.
    const SendTracker tracker(proxy->soap);
    outcome.soapError = body(proxy.get());
    outcome.reach = tracker.reach();
    outcome.breach = CallBounds::breach(proxy->soap);
    outcome.faultText = faultTextOf(proxy->soap, outcome.soapError);
    soap_destroy(proxy->soap);
    soap_end(proxy->soap);
    return outcome;
}

void UserCall::run()
{
    // Nowhere it may go: nothing is sent.
    if (m_target.endpoint.isEmpty()) {
        m_outcome.soapError = SOAP_TCP_ERROR;
        return;
    }
    const std::unique_ptr<ombrel::Service> proxy(ServerConnection::createUserProxy(m_target));
    if (!proxy->soap) {
        m_outcome.soapError = SOAP_EOM;
        return;
    }
    SoapCanceller canceller(proxy->soap);
    {
        const QMutexLocker lock(&m_mutex);
        // A cancel() that came before this point stops the call before it starts; one that comes
        // later finds the canceller.
        if (m_cancelled) {
            m_outcome.soapError = SOAP_TCP_ERROR;
            return;
        }
        m_canceller = &canceller;
    }
    {
        const SendTracker tracker(proxy->soap);
        m_outcome.soapError = m_body(proxy.get());
        m_outcome.reach = tracker.reach();
        m_outcome.breach = CallBounds::breach(proxy->soap);
        m_outcome.faultText = faultTextOf(proxy->soap, m_outcome.soapError);
    }
    {
        const QMutexLocker lock(&m_mutex);
        // Cleared before the canceller goes out of scope at the end of run, so cancel() never
        // reaches a destroyed object.
        m_canceller = nullptr;
    }
    soap_destroy(proxy->soap);
    soap_end(proxy->soap);
}
