// The view's finding: "Find" at once, and the find bar's search in steps
// between turns of the event loop, which the bar can stop.
#include "log/LogSearch.h"
#include "terminal/LogFindBar.h"
#include "terminal/LogMemo.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

namespace terminal {

bool TLogMemo::Find(const QString& text, bool hexBytes, bool backwards)
{
    const std::optional<QByteArray> needle = logdoc::LogSearch::Needle(text, hexBytes);
    if (!needle)
        return false;
    logdoc::LogSearch search(*log_, *needle, hexBytes, backwards, backwards ? SelectionStart() : SelectionEnd());
    search.Step(-1);
    return ShowFound(search);
}

bool TLogMemo::ShowFound(const logdoc::LogSearch& search)
{
    if (!search.Match())
        return false;
    Select(search.Match()->from, search.Match()->to);
    ScrollTo(search.Match()->from);
    return true;
}

bool TLogMemo::Finding() const { return bool(search_); }

void TLogMemo::FindFromBar(bool backwards)
{
    StopFinding();
    const bool hexBytes = findBar_->HexBytes()->isChecked();
    const std::optional<QByteArray> needle = logdoc::LogSearch::Needle(findBar_->Text()->text(), hexBytes);
    if (!needle)
        return findBar_->SetFound(false);
    search_ = std::make_unique<logdoc::LogSearch>(*log_, *needle, hexBytes, backwards,
                                                  backwards ? SelectionStart() : SelectionEnd());
    StepFinding();  // most searches end in the first step
}

void TLogMemo::StepFinding()
{
    if (!search_->Step(kStepMs)) {
        findBar_->ShowProgress(search_->Progress());
        return steps_->start();
    }
    const std::unique_ptr<logdoc::LogSearch> search = std::move(search_);
    findBar_->SetFound(ShowFound(*search));
}

void TLogMemo::StopFinding()
{
    if (!search_)
        return;
    search_.reset();
    findBar_->SetFound(true);  // no longer searching, nothing missed
}

void TLogMemo::StepJobs()
{
    if (search_)
        StepFinding();
    if (save_)
        StepSaving();
}

}  // namespace terminal
