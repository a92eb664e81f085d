#pragma once

#include "beans/menu_meta.h"
#include "widget/common/hover_tap_widget.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class CircleImage;
class FeedbackWidget;
class QVariantAnimation;
class QVBoxLayout;

// The rail's actions, each with the path it opens (not the tag changes' ActionType).
namespace Rail {
enum class ActionType { home, note, netdisk, knowledge, aboutparvok, recycle, settings, collection };
}  // namespace Rail
QString actionPath(Rail::ActionType action);
// settings and collection open over the current page; the others replace it.
bool actionPushes(Rail::ActionType action);

// One entry of the rail: an icon box over its label. Selected entries are
// green; the width follows the entry's animation (130 × 0.82 … 0.95).
class UnitRailMenu : public HoverTapWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 130;
    // The height at text scale 1; the label's line grows with the scale.
    static constexpr int kHeight = 50;

    UnitRailMenu(const MenuMeta& meta, QVariantAnimation* controller, std::function<void()> onTap,
                 QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString label() const { return m_meta.label; }
    // The icon drawn now (the active icon when selected).
    QString currentIcon() const { return m_selected ? m_meta.activeIcon : m_meta.icon; }
    double widthFactor() const;
    QSize sizeHint() const override;
    // The label's font: 11 px at the user's text scale, made smaller where
    // the label would not fit the entry's width (a large text on the narrow
    // rail), so it is never cut.
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MenuMeta m_meta;
    QPointer<QVariantAnimation> m_controller;
    bool m_selected = false;
    int m_height = kHeight;
};

// The narrow left rail of the shell: the avatar, the entries and three icons
// (about, recycle bin, settings) at the bottom, the whole of it dragging the
// window.
class UnitRailNavigation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 200;
    // The wait between the questionnaire's arrival and its dialog.
    static constexpr int kPortraitDelayMs = 500;

    UnitRailNavigation(std::function<void(Rail::ActionType)> onAction, std::optional<int> selectedIndex,
                       QList<MenuMeta> menus, QWidget* parent = nullptr);
    ~UnitRailNavigation() override;

    // The entries of the rail, in order; entry i triggers the i-th action
    // (home, note, netdisk, knowledge).
    static QList<MenuMeta> deskNavBarMenus();
    // The entry of a location: the first whose path contains the location's
    // first "/word"; none when nothing matches.
    static std::optional<int> selectedIndexFor(const QString& location, const QList<MenuMeta>& menus);

    void setSelectedIndex(std::optional<int> index);
    void setMenus(const QList<MenuMeta>& menus);
    std::optional<int> selectedIndex() const { return m_selected; }
    int menuCount() const { return int(m_menus.size()); }
    UnitRailMenu* menuAt(int i) const { return m_items.value(i); }
    QVariantAnimation* controllerAt(int i) const { return m_controllers.value(i); }
    CircleImage* avatar() const { return m_avatar; }
    FeedbackWidget* aboutButton() const { return m_about; }
    FeedbackWidget* recycleButton() const { return m_recycle; }
    FeedbackWidget* settingButton() const { return m_setting; }
    QString avatarUrl() const { return m_avatarUrl; }
    void trigger(Rail::ActionType action);

private:
    void buildMenus();
    void loadAvatar();
    // "showUserPortrait": fetches the questions and opens the questionnaire.
    void showUserPortrait();
    FeedbackWidget* bottomIcon(const QString& asset, const QString& tooltip, Rail::ActionType action);

    std::function<void(Rail::ActionType)> m_onAction;
    std::optional<int> m_selected;
    QList<MenuMeta> m_menus;
    QList<QVariantAnimation*> m_controllers;
    QList<UnitRailMenu*> m_items;
    QVBoxLayout* m_menuColumn = nullptr;
    CircleImage* m_avatar = nullptr;
    FeedbackWidget* m_about = nullptr;
    FeedbackWidget* m_recycle = nullptr;
    FeedbackWidget* m_setting = nullptr;
    QString m_avatarPath;
    QString m_avatarUrl;
};
