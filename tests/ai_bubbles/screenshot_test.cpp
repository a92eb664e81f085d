// With PARVOK_SCREENSHOT_DIR set: the pane's message column with the
// greeting, a question, a streamed answer with related notes and its
// actions, an error and the waiting item (ai-bubbles.png).
#include "bubbles_fixture.h"

#include "pages/content/widget/ai_helper/item_widgets/ai_msg_item_builder.h"
#include "pages/content/widget/ai_helper/item_widgets/ai_system_msg_widget.h"

#include <QDir>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

class BubblesScreenshotTest : public test::BubblesTest {};

TEST_F(BubblesScreenshotTest, ScreenshotOfTheMessageColumn) {
    const QString dir = qEnvironmentVariable("PARVOK_SCREENSHOT_DIR");
    // Skipping keeps an ordinary test run from failing or writing an image.
    if (dir.isEmpty()) GTEST_SKIP() << "PARVOK_SCREENSHOT_DIR is not set";
    test::BubbleList bubbles(420, 1180);
    // Each item goes through AiMsgItemBuilder, so the picture shows the real widgets; the order of
    // the calls is the order in the column.
    const auto add = [&](const AiChatItem& item) {
        bubbles.add(AiMsgItemBuilder::build(item, *controller, bubbles.list(), bubbles.column()));
    };
    AiModelConfig config;
    config.aiHintList = QList<AiHintConfig>{{QStringLiteral("帮我总结一下本周的笔记")},
                                            {QStringLiteral("最近记录了哪些读书心得？")}};
    add(std::make_shared<AiModelConfig>(config));
    add(std::make_shared<AiMsgModel>(AiMsgModel::sendMsg(QStringLiteral("d1"), QStringLiteral("我上周的会议说了什么？"))));

    QList<ContentBean> notes;
    const QStringList texts{QStringLiteral("周三项目会议：预算、排期和人手三件事都要在月底前定下来"),
                            QStringLiteral("周五复盘：上线延期一周，测试环境需要扩容"), QStringLiteral("会议纪要模板"),
                            QStringLiteral("客户回访记录"), QStringLiteral("下季度目标")};
    // The notes get the ids 1 to 5 and times one day (86,400 seconds) apart, so the last one is at
    // 1,765,800,000 + 345,600 = 1,766,145,600.
    for (int i = 0; i < texts.size(); ++i) notes << test::relatedNote(i + 1, texts[i], 1'765'800'000 + i * 86'400);
    auto answer = test::finishedAnswer(QStringLiteral("上周你记了两次会议：\n1. 周三的项目会议定下预算、排期和人手，月底前完成；\n"
                                                      "2. 周五的复盘决定上线延期一周，并为测试环境扩容。"),
                                       notes);
    add(answer);
    add(std::make_shared<AiMsgModel>(AiMsgModel::sendMsg(QStringLiteral("d1"), QStringLiteral("再详细一点"))));
    add(std::make_shared<AiMsgModel>(
        AiMsgModel::errorResponse(QStringLiteral("d1"), AiHelperController::kNetworkErrorText)));
    add(std::make_shared<AiMsgModel>(AiMsgModel::sendMsg(QStringLiteral("d1"), QStringLiteral("周五的复盘还说了什么？"))));
    auto streaming = test::streamingAnswer(QStringLiteral("复盘里还提到：接口文档需要在下周一前补齐"));
    add(streaming);
    add(std::make_shared<AiMsgModel>(AiMsgModel::waiting()));
    test::settle();
    // The first settle() lets the layout give the scroll bar its range. The list is then put at
    // its top, so that the greeting is in the picture, and the second settle() lets that position
    // take effect before the grab.
    bubbles.list()->verticalScrollBar()->setValue(0);
    test::settle();
    // Saving does not create the directory: if it does not exist, save() returns false and the
    // test fails.
    ASSERT_TRUE(bubbles.window()->grab().save(QDir(dir).filePath(QStringLiteral("ai-bubbles.png"))));
}

}  // namespace
