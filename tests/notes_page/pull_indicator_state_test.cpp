/*
 * Checks the pull indicator's state machine with small scripts: a case is a list of steps and the
 * text expected after each. The steps run in order on one state object, so what a step shows
 * depends on those before it. No widget or clock takes part, since distances and times are plain
 * numbers in the steps, and the limits can be tested to the exact pixel and millisecond.
 */
#include "pages/content/widget/content_list/pull_indicator_state.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using Kind = PullIndicatorState::Kind;
using Result = PullIndicatorState::Result;

// Runs steps written as "drag 30", "release", "near 25", "start",
// "finish success 1000", "advance 1999", "reset" and answers the shown
// text after each step, with what release and near answered in brackets.
QStringList run(Kind kind, const QStringList& steps) {
    // A new state for each script, so no case inherits a pull or a result from another.
    PullIndicatorState state(kind);
    QStringList shown;
    for (const QString& step : steps) {
        // The words after the first are read without a check: drag, near and advance need one
        // number, finish needs a result and a time. A result other than "success" or "noMore"
        // counts as failed.
        const QStringList w = step.split(' ');
        // Stays empty for steps that return nothing, so their entry is the text alone.
        QString answer;
        if (w[0] == "drag") state.drag(w[1].toDouble());
        else if (w[0] == "release") answer = state.release() ? "[go]" : "[-]";
        else if (w[0] == "near") answer = state.nearEnd(w[1].toDouble()) ? "[go]" : "[-]";
        else if (w[0] == "start") state.start();
        else if (w[0] == "finish")
            state.finish(w[1] == "success" ? Result::success : w[1] == "noMore" ? Result::noMore : Result::failed, w[2].toLongLong());
        else if (w[0] == "advance") state.advance(w[1].toLongLong());
        else if (w[0] == "reset") state.reset();
        else ADD_FAILURE() << "unknown step " << step.toStdString();
        // The text is read after the step has run. "正在刷新[go]" therefore means that release itself
        // already switched the text, before start is called.
        shown << state.text() + answer;
    }
    return shown;
}

// The steps and shown lists match by index and must be equally long; a step that shows nothing
// still needs its "" entry.
struct Case {
    const char* what;
    Kind kind;
    QStringList steps;
    QStringList shown;
};

class PullIndicatorStateTable : public ::testing::TestWithParam<Case> {};

TEST_P(PullIndicatorStateTable, ShowsTheTextOfEachStep) {
    const Case& k = GetParam();
    EXPECT_EQ(run(k.kind, k.steps), k.shown);
}

// The cases sit on both sides of each limit. Dragging to 69 leaves the header unarmed and 70 arms
// it; the footer stays idle at 31 px from the end and loads at 30. A header success finished at
// 5000 is still shown at 5999 and gone at 6000, which is 1000 ms later. The footer's end text has
// no such limit: it survives an advance to 99999 and refuses both an approach and a pull until
// reset.
const Case kCases[] = {
    {"a short pull falls back", Kind::header, {"drag 30", "drag 69", "release"}, {"上拉刷新", "上拉刷新", "[-]"}},
    {"a pull of 70 px arms and refreshes; the result shows for 1 s", Kind::header,
     {"drag 70", "release", "start", "finish success 5000", "advance 5999", "advance 6000"},
     {"松手刷新", "正在刷新[go]", "正在刷新", "刷新成功", "刷新成功", ""}},
    {"pulling back below 70 px disarms", Kind::header, {"drag 90", "drag 40", "release"}, {"松手刷新", "上拉刷新", "[-]"}},
    {"back inside the list ends the pull", Kind::header, {"drag 20", "drag 0"}, {"上拉刷新", ""}},
    {"header results", Kind::header, {"drag 80", "release", "start", "finish failed 0", "advance 1000", "drag 80", "release",
                                      "start", "finish noMore 2000", "advance 3000"},
     {"松手刷新", "正在刷新[go]", "正在刷新", "刷新失败", "", "松手刷新", "正在刷新[go]", "正在刷新", "没有更多数据", ""}},
    {"no second task while one runs", Kind::header, {"drag 80", "release", "drag 80", "release"},
     {"松手刷新", "正在刷新[go]", "正在刷新", "正在刷新[-]"}},
    {"a new pull replaces a shown result", Kind::header, {"drag 80", "release", "start", "finish success 0", "drag 10"},
     {"松手刷新", "正在刷新[go]", "正在刷新", "刷新成功", "上拉刷新"}},
    {"the footer shows nothing while pulled and holds no success", Kind::footer,
     {"drag 40", "drag 80", "release", "start", "finish success 0"}, {"", "", "Loading...[go]", "正在加载", ""}},
    {"the footer loads on its own within 30 px of the end", Kind::footer,
     {"near 31", "near 30", "start", "finish success 0", "near 10"}, {"[-]", "Loading...[go]", "正在加载", "", "Loading...[go]"}},
    {"at the oldest note the footer stays until a new list", Kind::footer,
     {"near 0", "start", "finish noMore 0", "advance 99999", "near 0", "drag 80", "release", "reset", "near 0"},
     {"Loading...[go]", "正在加载", "已经到顶了", "已经到顶了", "已经到顶了[-]", "已经到顶了", "已经到顶了[-]", "", "Loading...[go]"}},
    {"a failed load claims no end: the next approach or a pull tries again", Kind::footer,
     {"near 0", "start", "finish failed 0", "near 31", "near 0", "start", "finish failed 0", "drag 80", "release"},
     {"Loading...[go]", "正在加载", "Failed", "Failed[-]", "Loading...[go]", "正在加载", "Failed", "", "Loading...[go]"}},
    {"the header never loads on its own", Kind::header, {"near 0"}, {"[-]"}},
};

// Tests are named by position, case0, case1 and so on, so a case inserted in the middle renames
// those after it. The description cannot serve as the name, because test names may not hold spaces
// or punctuation.
INSTANTIATE_TEST_SUITE_P(Steps, PullIndicatorStateTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

}  // namespace
