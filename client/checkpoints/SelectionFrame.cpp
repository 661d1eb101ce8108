/*
 * Shows either a checkpoint's title or one job, with buttons to view or save the job and its
 * report, a metadata form, a replace button and a push widget. Each view, save, replace or push
 * click becomes a LockWait that asks the checkpoint whether the job is locked; jobLockChecked or
 * jobLockCheckFailed takes that wait back and goes on to startDownload, replaceJob or
 * carryOutPush. A download is tied to its AcceptThread through m_starting, which is set only while
 * acceptJob() runs, and is then tracked in m_downloads until it finishes or the thread is
 * destroyed. Values typed into the form are kept per flow, checkpoint and job in m_typed, so
 * SetJob can lay them over a rebuilt job. Folders of viewed downloads are kept until a newer
 * download replaces them or the panel goes.
 */
#include "SelectionFrame.h"

#include "AcceptThread.h"
#include "CheckPoint.h"
#include "DownloadType.h"
#include "FileHandler.h"
#include "HeaderLabel.h"
#include "JobPanelNames.h"
#include "MetadataExplorer.h"
#include "PushJobWidget.h"
#include "ReplaceJobDialog.h"
#include "ServerConnection.h"
#include "ShellSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace Client {

namespace {

// A push of the job is on its way; pushing again would send it twice.
constexpr int kPushBusy = 2;

} // namespace

SelectionFrame::SelectionFrame(QWidget *parent)
    : QFrame(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setMinimumWidth(220);
    frame->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    outer->addWidget(frame);

    auto *inner = new QVBoxLayout(frame);
    auto *grid = new QGridLayout;
    inner->addLayout(grid);
    m_title = new HeaderLabel(tr("Job view"), frame);
    grid->addWidget(m_title, 0, 0, 1, 2);
    m_viewJob = new QPushButton(tr("View job..."), frame);
    m_saveJob = new QPushButton(tr("Save job as..."), frame);
    m_viewReport = new QPushButton(tr("View report..."), frame);
    m_saveReport = new QPushButton(tr("Save report as..."), frame);
    grid->addWidget(m_viewJob, 1, 0);
    grid->addWidget(m_saveJob, 1, 1);
    grid->addWidget(m_viewReport, 2, 0);
    grid->addWidget(m_saveReport, 2, 1);
    m_explorer = new MetadataExplorer(frame);
    m_filler = new QWidget(frame);
    m_filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The explorer and the filler share one grid cell, and every view state shows only one of
    // them, so the rows below keep their place.
    grid->addWidget(m_explorer, 3, 0, 1, 2);
    grid->addWidget(m_filler, 3, 0, 1, 2);
    m_replace = new QPushButton(tr("Replace job..."), frame);
    // The minimum width follows the text, so the layout cannot squeeze the button below its label.
    m_replace->setMinimumWidth(m_replace->sizeHint().width());
    grid->addWidget(m_replace, 4, 1);
    m_pushWidget = new PushJobWidget(frame, m_explorer);
    m_pushWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    inner->addWidget(m_pushWidget);

    // The four buttons share one slot, which tells them apart by sender().
    for (QPushButton *button : { m_saveJob, m_viewJob, m_saveReport, m_viewReport })
        connect(button, &QPushButton::clicked, this, &SelectionFrame::SaveViewBtnClicked);
    connect(m_replace, &QPushButton::clicked, this, &SelectionFrame::ReplaceJobBtnClicked);
    connect(m_explorer, &MetadataExplorer::dataChanged, this, &SelectionFrame::metadataChangeHandler);
    connect(m_pushWidget, &PushJobWidget::pushJobClicked, this, &SelectionFrame::PushJobClicked);
    // Starts in the empty state, with only the filler visible.
    clearJob();
}

// Disconnecting each running thread keeps its destroyed handler from reaching m_downloads and the
// job while the panel is torn down.
SelectionFrame::~SelectionFrame()
{
    // Downloads still under way go with their connection; what was kept
    // for viewing is not needed once the panel is gone.
    for (AcceptThread *thread : m_downloads.keys())
        disconnect(thread, nullptr, this, nullptr);
    for (const QString &folder : std::as_const(m_keptFolders))
        Tamsor::FileHandler::removeFolder(folder);
}

// Only the widgets change; m_job and m_checkPoint stay, and reset() is what forgets them.
void SelectionFrame::clearJob()
{
    m_title->setText(tr("Job view"));
    for (QPushButton *button : { m_saveJob, m_viewJob, m_saveReport, m_viewReport, m_replace })
        button->hide();
    m_explorer->hide();
    m_pushWidget->hide();
    m_filler->show();
}

// A null checkpoint is ignored and the view stays as it was. m_job is left set, but m_viewMode
// makes updateAll redraw the checkpoint. The pushRefused connection is unique, so the repeated
// calls from updateAll do not deliver a refusal twice.
void SelectionFrame::SetChechpoint(CheckPoint *checkPoint)
{
    if (!checkPoint)
        return;
    m_title->setText(tr("Checkpoint %1->%2->%3")
                         .arg(checkPoint->getServerName(), checkPoint->getFlowName(), checkPoint->getName()));
    m_checkPoint = checkPoint;
    // Also a push queued from an earlier run is told when refused.
    connect(checkPoint, &CheckPoint::pushRefused, this, &SelectionFrame::pushRefused, Qt::UniqueConnection);
    m_explorer->hide();
    m_filler->show();
    for (QPushButton *button : { m_saveJob, m_viewJob, m_saveReport, m_viewReport, m_replace })
        button->hide();
    m_pushWidget->hide();
    m_viewMode = CheckPointShown;
}

// Joins flow id, checkpoint id and job id with newlines: flow "F1", checkpoint "C2", job "J3" give
// "F1\nC2\nJ3". A null job, or one without a checkpoint, gives an empty key.
QString SelectionFrame::typedKey(const CheckPointJob *job) const
{
    const CheckPoint *checkPoint = job ? job->checkPoint() : nullptr;
    if (!checkPoint)
        return QString();
    return checkPoint->getFlowId() + QLatin1Char('\n') + checkPoint->getId() + QLatin1Char('\n')
        + job->jobId();
}

// Matches the job object itself and the kind of file, so a running job download does not block the
// report buttons, nor the reverse.
bool SelectionFrame::downloadRunning(const CheckPointJob *job, bool report) const
{
    for (auto it = m_downloads.cbegin(); it != m_downloads.cend(); ++it) {
        // A job rebuilt by a refresh is a new object: its buttons are free,
        // and viewing it asks the server again.
        if (it.value().job.get() == job && it.key()->isReport() == report)
            return true;
    }
    return false;
}

// A null job falls back to the checkpoint view when there is one, else to the empty view; m_job is
// not cleared then.
void SelectionFrame::SetJob(CheckPointJobPtr job)
{
    if (!job) {
        if (m_checkPoint)
            SetChechpoint(m_checkPoint);
        else
            clearJob();
        return;
    }
    m_job = job;
    const CheckPointJobData &record = job->record();
    m_title->setText(tr("Job: %1").arg(record.name));
    m_saveJob->show();
    m_viewJob->show();
    m_saveReport->setVisible(record.enableReportViewing);
    m_viewReport->setVisible(record.enableReportViewing);
    // Not while a push of it may still be under way, answered or not: the
    // replacement could not be sent on.
    m_replace->setVisible(record.allowReplacing && job->status() != CheckPointJobData::kPushWaiting);
    // Runs after m_job is set, since it reads m_job.
    updateDownloadButtons();

    // What was typed for this job and not pushed yet survives a refresh.
    QList<MetadataToFill> toFill = record.requiredMetadata;
    const QList<MetadataToFill> typed = m_typed.value(typedKey(job.get()));
    // Typed values are used only when the count of fields matches, and then field by field only
    // where the label matches. With required labels A, B and typed A="x", B2="y", A gets "x" and B
    // keeps the record's value; with three typed fields, none is used.
    if (typed.size() == toFill.size()) {
        for (int i = 0; i < toFill.size(); ++i) {
            if (typed.at(i).label == toFill.at(i).label)
                toFill[i].value = typed.at(i).value;
        }
    }
    const bool waiting = pushWaits();
    // The dataChanged that loading emits is ignored by metadataChangeHandler while this is set;
    // otherwise the values just loaded would be stored in m_typed as if typed.
    m_loading = true;
    m_explorer->loadMetadata(&toFill, record.metadata, waiting);
    m_loading = false;
    // The form cannot be edited while a push waits.
    m_explorer->setEnabled(!waiting);
    m_explorer->show();
    m_pushWidget->setJob(record);
    // Set after loading, because pushAllowed reads whether the loaded form is valid.
    m_pushWidget->setPushEnabled(pushAllowed());
    m_pushWidget->show();
    m_viewMode = JobShown;
    m_filler->hide();
}

// Job buttons are off while the job is downloading, while a push waits, or while m_downloads has a
// job-file download for this object. Report buttons need a report file name and no running report
// download; a waiting push does not block them.
void SelectionFrame::updateDownloadButtons()
{
    if (!m_job)
        return;
    const bool jobFree = m_job->downloadState() != CheckPointJob::Downloading && !pushWaits()
        && !downloadRunning(m_job.get(), false);
    m_saveJob->setEnabled(jobFree);
    m_viewJob->setEnabled(jobFree);
    const bool reportFree = !m_job->record().reportFileName.isEmpty() && !downloadRunning(m_job.get(), true);
    m_saveReport->setEnabled(reportFree);
    m_viewReport->setEnabled(reportFree);
}

// A push needs a valid form, no waiting push and a status other than kPushBusy.
bool SelectionFrame::pushAllowed() const
{
    if (!m_job)
        return false;
    const int status = m_job->status();
    return m_explorer->isValid() && !pushWaits() && status != kPushBusy;
}

// True only for status kPushWaiting whose push the checkpoint does not call unanswered; a job
// without a checkpoint counts as waiting.
bool SelectionFrame::pushWaits() const
{
    if (!m_job || m_job->status() != CheckPointJobData::kPushWaiting)
        return false;
    // One whose answer was lost may be pushed again, after a warning.
    const CheckPoint *checkPoint = m_job->checkPoint();
    return !checkPoint || !checkPoint->isPushUnanswered(m_job->jobId());
}

// With nothing shown it does nothing.
void SelectionFrame::updateAll()
{
    if (m_viewMode == CheckPointShown)
        SetChechpoint(m_checkPoint);
    else if (m_viewMode == JobShown)
        SetJob(m_job);
}

void SelectionFrame::aboutUpdateRequestHandler() { }

// Each edit is stored under the job's key, so a later SetJob restores it, and the push button
// follows the form's validity.
void SelectionFrame::metadataChangeHandler()
{
    if (!m_job || m_loading)
        return;
    m_typed.insert(typedKey(m_job.get()), m_explorer->metadataToFill());
    m_pushWidget->setPushEnabled(pushAllowed());
}

void SelectionFrame::warn(const QString &text)
{
    QMessageBox::warning(this, tr("Warning"), text, QMessageBox::Ok);
}

// Each connection's accept signals are connected once. Entries of destroyed connections turn null
// in their QPointer and are dropped before a new one is added.
void SelectionFrame::hook(ServerConnection *connection)
{
    const bool known = std::any_of(m_hooked.cbegin(), m_hooked.cend(),
        [connection](const QPointer<ServerConnection> &hooked) { return hooked == connection; });
    if (known)
        return;
    m_hooked.removeAll(QPointer<ServerConnection>());
    m_hooked.append(connection);
    connect(connection, &ServerConnection::acceptStarted, this, &SelectionFrame::OnAcceptStarted);
    connect(connection, &ServerConnection::acceptFinished, this, &SelectionFrame::OnAcceptFinithed);
}

// A wait without checkpoint or job is dropped. Waits whose checkpoint is gone are pruned first.
// The answer comes back through jobLockChecked or jobLockCheckFailed, which find this wait with
// takeLockWait.
void SelectionFrame::askLock(const LockWait &wait)
{
    if (!wait.checkPoint || !wait.job)
        return;
    m_lockWaits.removeIf([](const LockWait &pending) { return !pending.checkPoint; });
    // A click that waits already is not asked twice; any other click gets
    // its own check and its own answer.
    for (const LockWait &pending : std::as_const(m_lockWaits)) {
        if (pending.checkPoint == wait.checkPoint && pending.job && pending.job->jobId() == wait.job->jobId()
            && pending.what == wait.what && pending.request == wait.request
            && pending.downloadType == wait.downloadType)
            return;
    }
    m_lockWaits.append(wait);
    // Unique connections: many waits on one checkpoint still get each answer once.
    connect(wait.checkPoint, &CheckPoint::jobLockChecked, this, &SelectionFrame::jobLockChecked,
        Qt::UniqueConnection);
    connect(wait.checkPoint, &CheckPoint::jobLockCheckFailed, this, &SelectionFrame::jobLockCheckFailed,
        Qt::UniqueConnection);
    wait.checkPoint->checkJobLock(wait.job->jobId());
}

// Waits of destroyed checkpoints stay in the list until the next askLock or takeLockWait, so they
// are not counted.
int SelectionFrame::waitingClicks() const
{
    return int(std::count_if(m_lockWaits.cbegin(), m_lockWaits.cend(),
        [](const LockWait &wait) { return !wait.checkPoint.isNull(); }));
}

// Matches the checkpoint that emitted the answer and the job id; the first match is taken, so two
// queued clicks on one job are answered in the order they were asked. Without a match it returns a
// default LockWait, and the callers return when its what is Waiting::Nothing.
SelectionFrame::LockWait SelectionFrame::takeLockWait(const QString &jobId)
{
    const QObject *from = sender();
    // A checkpoint that went takes its checks with it.
    m_lockWaits.removeIf([](const LockWait &wait) { return !wait.checkPoint; });
    for (int i = 0; i < m_lockWaits.size(); ++i) {
        const LockWait &wait = m_lockWaits.at(i);
        if (wait.checkPoint == from && wait.job && wait.job->jobId() == jobId)
            return m_lockWaits.takeAt(i);
    }
    return LockWait();
}

// A failed check stops a download or a replace with a warning; an empty server answer is reported
// as no connection.
void SelectionFrame::jobLockCheckFailed(const QString &jobId, const QString &serverAnswer)
{
    const LockWait wait = takeLockWait(jobId);
    if (wait.what == Waiting::Nothing)
        return;
    // A push waits for its server in the proxy's queue, marked in the list;
    // a lock held elsewhere is found when it is sent.
    if (wait.what == Waiting::Push) {
        carryOutPush(wait);
        return;
    }
    warn(serverAnswer.isEmpty()
            ? tr("Can't connect to server. Try later.")
            : tr("The server could not tell whether the job is locked: %1").arg(serverAnswer));
}

// A replace always goes on to replaceJob with the lock details, which decides itself; a download
// or a push stops when the job is locked elsewhere.
void SelectionFrame::jobLockChecked(const QString &jobId, bool elsewhere, const QString &lockText)
{
    const LockWait wait = takeLockWait(jobId);
    if (wait.what == Waiting::Nothing)
        return;
    if (wait.what == Waiting::Replace) {
        replaceJob(wait, elsewhere, lockText);
        return;
    }
    if (elsewhere) {
        warn(tr("User '%1' is currently replacing this job. Try later.").arg(lockText));
        return;
    }
    if (wait.what == Waiting::Download) {
        startDownload(wait);
        return;
    }
    carryOutPush(wait);
}

// Forgets the job and the checkpoint, so updateAll does nothing until a new one is set; m_typed
// and running downloads stay.
void SelectionFrame::reset()
{
    clearJob();
    m_job = CheckPointJobPtr();
    m_checkPoint = nullptr;
    m_viewMode = NothingShown;
}

// The clicked button picks both fields: "Save report as..." gives Save and Report, "View job..."
// gives View and Job.
void SelectionFrame::SaveViewBtnClicked()
{
    QObject *button = sender();
    CheckPoint *checkPoint = m_checkPoint;
    if (!m_job || !checkPoint)
        return;
    // The lock check tells whether the server answers; nothing here waits.
    if (!checkPoint->getConnection()) {
        warn(tr("Can't connect to server. Try later."));
        return;
    }
    LockWait wait;
    wait.what = Waiting::Download;
    wait.job = m_job;
    wait.checkPoint = checkPoint;
    wait.request = button == m_saveJob || button == m_saveReport ? Save : View;
    wait.downloadType
        = button == m_saveReport || button == m_viewReport ? DownloadType::Report : DownloadType::Job;
    askLock(wait);
}

void SelectionFrame::startDownload(const LockWait &wait)
{
    CheckPoint *checkPoint = wait.checkPoint;
    ServerConnection *connection = checkPoint ? checkPoint->getConnection() : nullptr;
    if (!connection)
        return;
    const bool report = wait.downloadType == DownloadType::Report;
    // Viewing a file already on disk opens it without asking the server. A report counts whenever
    // its file exists; a job file only when the job's state is Downloaded.
    if (wait.request == View) {
        const QString earlier = report ? wait.job->reportPath() : wait.job->jobPath();
        const bool fresh = report || wait.job->downloadState() == CheckPointJob::Downloaded;
        if (fresh && !earlier.isEmpty() && QFileInfo::exists(earlier)) {
            openWithShell(this, QFileInfo(earlier));
            return;
        }
    }
    // Hooked before acceptJob, so the thread's acceptStarted reaches OnAcceptStarted.
    hook(connection);
    // The thread announces itself before acceptJob() returns.
    m_starting = { wait.job, wait.checkPoint, wait.request };
    m_startingSet = true;
    AcceptThread *thread = connection->acceptJob(
        checkPoint->getFlowId(), checkPoint->getId(), wait.job->jobId(), wait.downloadType, wait.request);
    // Cleared right after the call, so threads started later by others are not taken as this
    // panel's.
    m_startingSet = false;
    m_starting = Download();
    // No thread means no download was started.
    if (!thread)
        warn(tr("Can't connect to server. Try later."));
}

void SelectionFrame::OnAcceptStarted(AcceptThread *thread)
{
    // Only the downloads this panel asked for are its own.
    if (!m_startingSet || !thread)
        return;
    // Cleared at once, so only one thread is claimed per startDownload.
    m_startingSet = false;
    const Download download = m_starting;
    m_downloads.insert(thread, download);
    // A thread that goes with its connection never finishes.
    connect(thread, &QObject::destroyed, this, [this, thread] {
        // A job left Downloading would keep its buttons off for good, so it goes back to
        // NotDownloaded.
        const Download gone = m_downloads.take(thread);
        if (gone.job && gone.job->downloadState() == CheckPointJob::Downloading)
            gone.job->setDownloadState(CheckPointJob::NotDownloaded);
        updateDownloadButtons();
    });
    // The job's download state tracks only the job file; a report download leaves it alone.
    if (!thread->isReport())
        download.job->setDownloadState(CheckPointJob::Downloading);
    // The buttons are updated only when the shown job is this same object.
    if (m_job && m_job == download.job)
        updateDownloadButtons();
}

void SelectionFrame::OnAcceptFinithed(AcceptThread *thread, const QString &path)
{
    // Threads started for other panels are not in m_downloads and are ignored.
    if (!m_downloads.contains(thread))
        return;
    // Disconnected first, so deleteLater does not run the destroyed handler for an entry already
    // taken here.
    disconnect(thread, &QObject::destroyed, this, nullptr);
    const Download download = m_downloads.take(thread);
    const bool report = thread->isReport();
    const bool nothingThere = thread->serverHadNothing();
    // A folder is taken only on success; a failed download has none to keep or remove.
    const QString folder = path.isEmpty() ? QString() : thread->takeFolder();
    thread->deleteLater();
    CheckPointJob *job = download.job.get();
    if (!report)
        job->setDownloadState(CheckPointJob::Downloaded);
    if (m_job && m_job == download.job)
        updateDownloadButtons();
    const QString name = job->record().name;

    if (path.isEmpty()) {
        // A breach is reported first, then a plain failure; only when the server had nothing is
        // the file called deleted or processed.
        if (thread->breach() != CallBounds::Breach::None) {
            warn(tr("%1 could not be downloaded: %2")
                     .arg(name, ServerConnection::failureText(thread->lastError(), thread->breach())));
        } else if (!nothingThere) {
            warn(tr("%1 could not be downloaded. Try later.").arg(name));
        } else if (report) {
            // Nothing to ask for again until the job is shown anew.
            if (m_job && m_job == download.job) {
                m_saveReport->setEnabled(false);
                m_viewReport->setEnabled(false);
            }
            warn(tr("Report for job <%1> was deleted or processed").arg(name));
        } else {
            warn(tr("%1 was deleted or processed").arg(name));
            // Only this job leaves the lists, and only here: nothing goes
            // to the server.
            PushJobInfo info;
            info.jobId = job->jobId();
            info.jobName = name;
            info.push = false;
            // Hands over a record with push false, which removes the job from the lists.
            handOver(download.checkPoint, info);
        }
        return;
    }

    const QString earlier = report ? job->reportPath() : job->jobPath();
    // The earlier download's folder is removed when it differs from the new one, and only if it
    // was kept for viewing.
    if (!earlier.isEmpty()) {
        const QString earlierFolder = QFileInfo(earlier).absolutePath();
        if (earlierFolder != folder)
            dropFolder(earlierFolder);
    }
    if (report)
        job->setReportPath(path);
    else
        job->setJobPath(path);

    // A saved file goes through finishSave; a viewed one keeps its folder until replaced or the
    // panel goes.
    if (download.request == Save) {
        finishSave(download, report, path, folder);
        return;
    }
    keepFolder(folder);
    openWithShell(this, QFileInfo(path));
}

// A report's proposed name is the job name up to its first dot plus the report's suffix: job
// "Batch 7.v2" with report "r.xml" gives "Batch 7.xml". A job file keeps its downloaded name.
void SelectionFrame::finishSave(
    const Download &download, bool report, const QString &path, const QString &folder)
{
    const CheckPointJob *job = download.job.get();
    const QString proposedName = report ? QFileInfo(job->record().name).baseName() + QLatin1Char('.')
            + QFileInfo(job->record().reportFileName).suffix()
                                        : QFileInfo(path).fileName();
    QSettings settings;
    // Starts in the folder of the last successful save.
    const QString lastFolder = dialogFolder(settings.value(JobPanelNames::lastSavedPathKey()).toString());
    const QString target = QFileDialog::getSaveFileName(this, tr("Save file"),
        lastFolder + QLatin1Char('/') + proposedName, tr("All files ") + QStringLiteral("(*)"));
    // A cancelled dialog leaves nothing behind: the download's folder is removed.
    if (target.isEmpty()) {
        Tamsor::FileHandler::removeFolder(folder);
        return;
    }
    // The dialog has asked before an existing file is replaced.
    if (!Tamsor::FileHandler::rename(path, target, true)) {
        // The download stays where it is, and is not cleaned up later.
        warn(tr("%1 could not be saved. The download stays at %2.")
                 .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(path)));
        return;
    }
    // The folder is remembered only after a successful move.
    settings.setValue(JobPanelNames::lastSavedPathKey(), QFileInfo(target).absolutePath());
    Tamsor::FileHandler::removeFolder(folder);
}

// Empty names and duplicates are not added.
void SelectionFrame::keepFolder(const QString &folder)
{
    if (!folder.isEmpty() && !m_keptFolders.contains(folder))
        m_keptFolders.append(folder);
}

// Only folders this panel kept are removed, so a folder never kept is left alone.
void SelectionFrame::dropFolder(const QString &folder)
{
    if (m_keptFolders.removeAll(folder) > 0)
        Tamsor::FileHandler::removeFolder(folder);
}

} // namespace Client
