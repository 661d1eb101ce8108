#include "SubmitFileAction.h"

#include "SubmitStatus.h"

SubmitFileAction::SubmitFileAction(const SubmitPointPtr &point, const SubmittedFilePtr &file, QObject *parent)
    : IAction(point ? point->getConnection() : nullptr, parent)
    , m_point(point)
    , m_file(file)
{ }

SubmitFileAction::~SubmitFileAction() = default;

bool SubmitFileAction::perform()
{
    if (!m_point || !m_file)
        return true;
    SubmittedFile *job = m_file.get();
    const int status = job->getStatus();
    if (status == SubmitStatus::Finished)
        return true;
    // A pass that comes while the job is on its way must not start it
    // twice, nor show it as waiting.
    if (m_point->isSubmitting(job) || status == SubmitStatus::PreparingData
        || status == SubmitStatus::Uploading || status == SubmitStatus::Verifying)
        return false;
    // Sent once: a job whose request left the client is settled, whatever
    // became of the answer; only the user sends it again.
    if (status == SubmitStatus::Error)
        return true;
    // Made for a server the connection has left: it waits for that server
    // in its saved entry, and comes back when the connection points there.
    if (!madeForCurrentServer())
        return true;
    job->setStatus(SubmitStatus::WaitingConnection);
    // The upload's own first call tells whether the server answers; the
    // GUI thread does not wait for it.
    if (IAction::perform())
        m_point->startSubmit(job);
    return false;
}

bool SubmitFileAction::isWaiting() const
{
    return m_point && m_file && m_file->getStatus() == SubmitStatus::WaitingConnection
        && !m_point->isSubmitting(m_file.get());
}
