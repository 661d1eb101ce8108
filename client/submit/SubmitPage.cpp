/*
 * Builds the Submit Points page as a horizontal splitter: on the left, a frame holding the points
 * view above the files view in a vertical splitter, with the update control beneath them; on the
 * right, the job form. Picking a point sends it to both the files view and the form, and picking a
 * job sends it to the form. The form's UpdateRequired and jobCanceled signals come back to
 * jobAdded and jobCanceled. Splitter sizes and header states are restored in the constructor and
 * saved in the destructor, and the first selection of the page loads saved jobs once.
 */
#include "SubmitPage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include "PageLayout.h"
#include "SubmitNames.h"
#include "SubmitPointsView.h"
#include "SubmittedFileView.h"
#include "SubmittedFilesModel.h"
#include "SubmittedFilesView.h"
#include "UpdateControl.h"
#include "WorkFlags.h"

namespace Client {

SubmitPage::SubmitPage(const ServerProxyPtr &proxy, QWidget *parent)
    : BaseWidget(parent)
    , m_proxy(proxy)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_horizontalSplitter = new QSplitter(Qt::Horizontal, this);
    // Neither the points/files side nor the form can be dragged shut, so both views stay
    // reachable.
    m_horizontalSplitter->setChildrenCollapsible(false);
    layout->addWidget(m_horizontalSplitter);

    auto *left = new QFrame(m_horizontalSplitter);
    left->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The Ignored horizontal policy lets the splitter alone set the frame's width, never below the
    // 300-pixel minimum.
    left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    left->setMinimumWidth(300);
    auto *leftLayout = new QVBoxLayout(left);
    m_verticalSplitter = new QSplitter(Qt::Vertical, left);
    m_verticalSplitter->setChildrenCollapsible(false);
    leftLayout->addWidget(m_verticalSplitter);
    m_updateControl = new UpdateControl(proxy, UpdateFlags::SubmitPoints, left);
    leftLayout->addWidget(m_updateControl);

    m_pointsView = new SubmitPointsView(proxy, m_verticalSplitter);
    m_pointsView->setMinimumHeight(100);
    m_filesView = new SubmittedFilesView(m_verticalSplitter);
    m_filesView->setMinimumHeight(100);
    m_verticalSplitter->addWidget(m_pointsView);
    m_verticalSplitter->addWidget(m_filesView);

    m_jobForm = new SubmittedFileView(proxy, m_horizontalSplitter);
    m_horizontalSplitter->addWidget(left);
    m_horizontalSplitter->addWidget(m_jobForm);

    // Runs only after all four views exist, because it reads the headers of both tree views.
    restoreLayout();

    // Connected before the invokeUpdate connection, so on the first selection the saved jobs are
    // asked for before the update is started.
    connect(this, &BaseWidget::selected, this, &SubmitPage::loadSavedJobs);
    // When one view gains focus, the other is told it lost focus.
    connect(m_pointsView, &SubmitPointsView::gotFocus, m_filesView, &SubmittedFilesView::onLostFocus);
    connect(m_filesView, &SubmittedFilesView::gotFocus, m_pointsView, &SubmitPointsView::onLostFocus);
    connect(m_pointsView, &SubmitPointsView::submitPointSelected, m_filesView,
        &SubmittedFilesView::pointSelected);
    connect(
        m_pointsView, &SubmitPointsView::submitPointSelected, m_jobForm, &SubmittedFileView::SetSubmitPoint);
    connect(m_filesView, &SubmittedFilesView::submittedFileSelected, m_jobForm,
        &SubmittedFileView::SetSubmittedFile);
    connect(m_filesView, &SubmittedFilesView::jobsChanged, m_pointsView, &SubmitPointsView::jobsChanged);
    // The point's "Jobs listed" count grows too.
    connect(m_filesView, &SubmittedFilesView::jobWasAdded, m_pointsView, &SubmitPointsView::jobsChanged);
    // A job added by the form comes back here, and the form is shown the job now selected in the
    // files view.
    connect(m_jobForm, &SubmittedFileView::UpdateRequired, this, &SubmitPage::jobAdded);
    connect(m_jobForm, &SubmittedFileView::jobCanceled, this, &SubmitPage::jobCanceled);
    if (m_proxy)
        connect(m_proxy.get(), &ServerProxy::resetPages, this, &SubmitPage::resetPage);
    // The update runs on every selection of the page, not only the first.
    connect(this, &BaseWidget::selected, m_updateControl, &UpdateControl::invokeUpdate);
}

SubmitPage::~SubmitPage()
{
    saveLayout();
}

void SubmitPage::restoreLayout()
{
    // Takes the same group, splitters and headers in the same order as saveLayout.
    PageLayout::restore(SubmitNames::layoutGroup(), m_horizontalSplitter, m_verticalSplitter,
        m_filesView->view()->header(), m_pointsView->view()->header());
}

void SubmitPage::saveLayout() const
{
    PageLayout::save(SubmitNames::layoutGroup(), m_horizontalSplitter, m_verticalSplitter,
        m_filesView->view()->header(), m_pointsView->view()->header());
}

void SubmitPage::loadSavedJobs()
{
    // Disconnecting itself makes this a one-shot: later selections of the page do not load again.
    disconnect(this, &BaseWidget::selected, this, &SubmitPage::loadSavedJobs);
    // Restored on their points as these come, from the cache file's reader
    // or the first refresh.
    if (m_proxy)
        m_proxy->loadSavedJobs();
}

void SubmitPage::resetPage()
{
    m_pointsView->reset();
    m_filesView->reset();
    // The form's point and job are set to null before its own reset.
    m_jobForm->SetSubmitPoint(SubmitPointPtr());
    m_jobForm->SetSubmittedFile(SubmittedFilePtr());
    m_jobForm->reset();
}

void SubmitPage::jobAdded()
{
    const SubmitPointPtr point = m_filesView->submitPoint();
    const int row = m_filesView->selectedRow();
    // Nothing happens without a chosen point or a selected row, so row is never negative when it
    // is passed to fileAt.
    if (!point || row < 0)
        return;
    const SubmittedFilePtr job = m_filesView->model()->fileAt(row);
    if (job)
        m_jobForm->SetSubmittedFile(job);
    // Focus goes back to the files view, which through the connection above also clears the points
    // view's focus.
    m_filesView->onGotFocus();
}

void SubmitPage::jobCanceled(const SubmittedFilePtr &job)
{
    // The form's point is read before it is overwritten on the next line, because the form may
    // have been showing a different point from the one in the files view.
    const SubmitPointPtr formPoint = m_jobForm->currentPoint();
    m_jobForm->SetSubmitPoint(m_filesView->submitPoint());
    m_pointsView->onGotFocus();
    if (!job)
        return;
    // A job still listed in the files model is cancelled through the files view; otherwise it is
    // removed from the point the form held before the cancel.
    if (m_filesView->model()->rowOf(job.get()) >= 0)
        m_filesView->jobCanceled(job);
    else if (formPoint)
        formPoint->removeJob(job.get());
}

} // namespace Client
