#pragma once

#include "beans/portrait_category_model.h"
#include "utils/observable.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <optional>

// The state of the profile questionnaire: the pages of questions shown so
// far, each with the answers chosen on it. Pages grow by "下一步" and shrink
// by "上一步"; choices live in their page and go with it. No widget here.
class UserPortraitLogic : public QObject {
    Q_OBJECT
public:
    // One choice: the question, the answer and, for a free-text answer, the text.
    struct SelectedRecord {
        qint64 categoryId = 0;
        PortraitItem item;
        std::optional<QString> text;

        // {"portrait_id", "custom_portrait"}; the text only when there is one,
        // as typed (not trimmed).
        QJsonObject toParams() const;
    };
    // The questions shown together on one page and the choices made there,
    // in the order they were last made.
    struct QuestionPage {
        QList<PortraitCategoryModel> categories;
        QList<SelectedRecord> records;
    };

    explicit UserPortraitLogic(PortraitCategoryModel root, QObject* parent = nullptr);

    const PortraitCategoryModel& root() const { return m_root; }
    // At first one page holding the root alone.
    Observable<QList<QuestionPage>> questionPages;

    // About the last page.
    QList<PortraitCategoryModel> currentCategoryModels() const;
    QList<SelectedRecord> currentSelectRecords() const;
    std::optional<SelectedRecord> choiceFor(qint64 categoryId) const;
    // One choice per question, and every free-text choice has a text that
    // is not blank.
    bool isCurrentPageCompleted() const;
    // The questions "下一步" would show now: the relation of the most recent
    // choice's answer, else the children of the page's last question.
    QList<PortraitCategoryModel> nextPageCategories() const;
    // Nothing would follow this page: the button reads "完成". Judged by
    // what "下一步" would do, so the button never offers a step that leads
    // nowhere (an answer with a relation that is not the one chosen).
    bool isLastPage() const { return nextPageCategories().isEmpty(); }

    void onChipItemTap(const PortraitCategoryModel& category, const PortraitItem& item,
                       std::optional<QString> inputText = std::nullopt);
    void cancelSelectItem(const PortraitCategoryModel& category);
    // Appends the next page; false (with a warning) when the page is not
    // complete or nothing follows.
    bool onNextStepTap();
    void onPreStepTap();
    // Sends every page's choices and reloads the user once that completed;
    // false (with a notice) when the page is not complete. The caller closes
    // the dialog on true.
    bool onCompleteTap();
    // The decline: reports it and then reloads the user whatever the reply.
    void onCancelTap();
    // The choices of all pages, page by page, as the answers body lists them.
    QJsonArray answers() const;
    // GET "/v1/user/info", stored and announced as "updataUserInfo".
    static void updateUserInfo();

    static const QString kNextWarning;      // "请填写信息后再点下一步"
    static const QString kCompleteWarning;  // "请填写所有信息后再点完成"

Q_SIGNALS:
    // The choices changed: the dialog updates what it shows.
    void changed();

private:
    void setPages(QList<QuestionPage> pages);

    PortraitCategoryModel m_root;
};
