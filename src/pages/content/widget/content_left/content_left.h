#pragma once

#include "beans/tag_list.h"
#include "constants/element_event.h"
#include "utils/observable.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class ContentController;
class ContentLeftController;
class ItemMenu;
class QLabel;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;
class SearchInput;
class TagAddWidget;
class TagPaneActions;
class TagRow;
class TagSendSync;

// The notes page's left pane: the search box, the fixed views with their
// counts and the user's tags. It registers the counters' controller when
// built and works on the registered ContentController; the page places it.
class ContentLeft : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;
    static constexpr int kSlideMs = 200;
    static constexpr int kArrowTurnMs = 300;
    // The tag list may use the tag section's height less this.
    static constexpr int kTagHeaderAllowance = 60;
    inline static const QColor kGround{0xF3, 0xF3, 0xF3};
    static inline const QString kExpandEvent = QStringLiteral("AppLeftMenuExpand");
    static inline const QString kExpandKey = QStringLiteral("leftTabExpandStorage");

    // The fixed views, top to bottom.
    static const QList<ElementEvent>& fixedViews();

    // `sender` sends the tag changes (the process's sender unless given).
    explicit ContentLeft(QWidget* parent = nullptr, TagSendSync* sender = nullptr);
    ~ContentLeft() override;

    bool isShowLeft() const { return m_isShowLeft; }
    bool isExpanded() const { return m_isExpanded; }
    // 1 shown, 0 hidden; the width is kWidth times this.
    double widthFactor() const { return m_widthFactor; }
    QVariantAnimation* slideAnimation() const { return m_slide; }
    QVariantAnimation* arrowAnimation() const { return m_arrowTurn; }

    SearchInput* searchInput() const { return m_search; }
    const QList<ItemMenu*>& viewRows() const { return m_viewRows; }
    QList<TagRow*> tagRows() const;
    QWidget* tagHeader() const { return m_header; }
    QScrollArea* tagScroll() const { return m_tagScroll; }
    TagPaneActions* actions() const { return m_actions; }

    // Opens or closes the tag list, as a tap on its heading does.
    void toggleTagList();
    // What choosing an entry of a tag's menu does.
    void menuItemSelect(const QString& value, const TagList& tag, const QString& rowKey);

    // A tag row is highlighted while the pointer is over a tag of its name,
    // or while its tag is the one the list is filtered by. The reload of
    // the tag list drops the tags' selection flags, so the filter's tag
    // name counts as well.
    static bool isTagHighlighted(const TagList& tag, ElementEvent view, const QString& currentTag,
                                 const std::optional<TagList>& hover);

    Observable<std::optional<TagList>> hoverTag;
    Observable<std::optional<TagList>> hoverMenuTag;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_countQueued = false;
    QWidget* buildTagSection();
    QWidget* buildHeader();
    void listenController();
    void expandListener(bool show);
    void slideTo(double factor);
    void setWidthFactor(double factor);
    void rebuildTags();
    void refreshHighlights();
    void fitTagList();
    void onTagTap(const TagList& tag);
    void confirmDelete(const TagList& tag, bool onlyTag);

    QPointer<ContentController> m_content;
    QPointer<ContentLeftController> m_left;
    TagPaneActions* m_actions;
    bool m_isShowLeft = true;
    bool m_isExpanded = true;
    double m_widthFactor = 1.0;
    double m_arrowAngle = 180.0;
    QWidget* m_column;
    SearchInput* m_search;
    QList<ItemMenu*> m_viewRows;
    QWidget* m_section = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_arrow = nullptr;
    QScrollArea* m_tagScroll = nullptr;
    QWidget* m_tagList = nullptr;
    QVBoxLayout* m_tagLayout = nullptr;
    QVariantAnimation* m_slide;
    QVariantAnimation* m_arrowTurn;
};
