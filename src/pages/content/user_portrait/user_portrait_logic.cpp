/*
 * Keeps the questionnaire as a stack of pages and works on the last one. Each change copies the
 * stack, edits the copy and hands it to `setPages`, which stores it and emits `changed`. The order
 * of records matters: a new choice goes to the end, and the last record is looked at first to
 * decide which page follows. Completing sends the records of the whole stack; network work is
 * bound to the application, so it can outlast the dialog.
 */
#include "pages/content/user_portrait/user_portrait_logic.h"

#include "http/user_portrait_apis.h"
#include "point/send_point_manager.h"
#include "sync_manager/content_data_utils.h"
#include "utils/toast_util.h"

#include <QCoreApplication>

const QString UserPortraitLogic::kNextWarning = QStringLiteral("请填写信息后再点下一步");
const QString UserPortraitLogic::kCompleteWarning = QStringLiteral("请填写所有信息后再点完成");

namespace {
// The answers and the reload outlive the dialog, which closes at once: they
// belong to the application.
QObject* processContext() { return QCoreApplication::instance(); }
}  // namespace

QJsonObject UserPortraitLogic::SelectedRecord::toParams() const {
    QJsonObject params{{QStringLiteral("portrait_id"), item.id}};
    // An empty text is still sent; only an absent one leaves the key out.
    if (text) params.insert(QStringLiteral("custom_portrait"), *text);
    return params;
}

UserPortraitLogic::UserPortraitLogic(PortraitCategoryModel root, QObject* parent)
    : QObject(parent), m_root(std::move(root)) {
    // Sets the first page without emitting `changed`, so an owner has to draw it itself.
    questionPages.setAndNotify({QuestionPage{{m_root}, {}}});
}

QList<PortraitCategoryModel> UserPortraitLogic::currentCategoryModels() const {
    return questionPages.value().isEmpty() ? QList<PortraitCategoryModel>() : questionPages.value().last().categories;
}

QList<UserPortraitLogic::SelectedRecord> UserPortraitLogic::currentSelectRecords() const {
    return questionPages.value().isEmpty() ? QList<SelectedRecord>() : questionPages.value().last().records;
}

std::optional<UserPortraitLogic::SelectedRecord> UserPortraitLogic::choiceFor(qint64 categoryId) const {
    for (const SelectedRecord& r : currentSelectRecords())
        if (r.categoryId == categoryId) return r;
    return std::nullopt;
}

bool UserPortraitLogic::isCurrentPageCompleted() const {
    const auto records = currentSelectRecords();
    // Counting is enough because `onChipItemTap` keeps one record per question: two questions with
    // one answered give 1 against 2, so false.
    if (records.size() != currentCategoryModels().size()) return false;
    for (const SelectedRecord& r : records)
        if (r.item.isFreeText() && r.text.value_or(QString()).trimmed().isEmpty()) return false;
    return true;
}

QList<PortraitCategoryModel> UserPortraitLogic::nextPageCategories() const {
    const auto records = currentSelectRecords();
    // Only the most recent choice counts: after answering A, whose answer has a relation, and then
    // B, whose answer has none, the children of the last question follow.
    if (!records.isEmpty() && records.last().item.relation) return {*records.last().item.relation};
    const auto categories = currentCategoryModels();
    return categories.isEmpty() ? QList<PortraitCategoryModel>() : categories.last().children;
}

void UserPortraitLogic::onChipItemTap(const PortraitCategoryModel& category, const PortraitItem& item,
                                      std::optional<QString> inputText) {
    QList<QuestionPage> pages = questionPages.value();
    if (pages.isEmpty()) return;
    auto& records = pages.last().records;
    // Removed and appended rather than replaced in place, so that a changed answer becomes the
    // most recent; typing free text does this at each edit.
    records.removeIf([&](const SelectedRecord& r) { return r.categoryId == category.id; });
    records.append(SelectedRecord{category.id, item, std::move(inputText)});
    setPages(std::move(pages));
}

void UserPortraitLogic::cancelSelectItem(const PortraitCategoryModel& category) {
    QList<QuestionPage> pages = questionPages.value();
    if (pages.isEmpty()) return;
    pages.last().records.removeIf([&](const SelectedRecord& r) { return r.categoryId == category.id; });
    setPages(std::move(pages));
}

bool UserPortraitLogic::onNextStepTap() {
    if (!isCurrentPageCompleted()) {
        ToastUtil::showWaringToast(this, kNextWarning);
        return false;
    }
    const auto next = nextPageCategories();
    if (next.isEmpty()) return false;
    QList<QuestionPage> pages = questionPages.value();
    pages.append(QuestionPage{next, {}});
    setPages(std::move(pages));
    return true;
}

void UserPortraitLogic::onPreStepTap() {
    QList<QuestionPage> pages = questionPages.value();
    // The first page stays; a dropped page takes its choices along, so going forward again starts
    // it empty.
    if (pages.size() < 2) return;
    pages.removeLast();
    setPages(std::move(pages));
}

QJsonArray UserPortraitLogic::answers() const {
    QJsonArray out;
    for (const QuestionPage& page : questionPages.value())
        for (const SelectedRecord& r : page.records) out.append(r.toParams());
    return out;
}

bool UserPortraitLogic::onCompleteTap() {
    if (!isCurrentPageCompleted()) {
        ToastUtil::showInfoToast(this);
        return false;
    }
    // The callback captures nothing of this object, which may be gone when the reply comes.
    UserPortraitApis::savePortraitCategory(answers(), processContext(), [](const QJsonValue&) { updateUserInfo(); });
    SendPointManager::instance().sendPointActionType(PointActionType::saveUserPortrait);
    // True means sent, not yet saved.
    return true;
}

void UserPortraitLogic::onCancelTap() {
    UserPortraitApis::ignorePortraitDialog(processContext(), [](const QJsonValue&) { updateUserInfo(); });
}

void UserPortraitLogic::updateUserInfo() { ContentDataUtils::getUserInfo(processContext()); }

void UserPortraitLogic::setPages(QList<QuestionPage> pages) {
    // Stored before the signal, since listeners read the pages back from here.
    questionPages.setAndNotify(pages);
    Q_EMIT changed();
}
