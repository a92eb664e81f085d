#pragma once

#include "beans/tag_list.h"
#include "utils/observable.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class MenuBottomWidget;
class PopupMenuRoute;
class TagNameEditor;
struct SendResponseModel;

// The add button beside the tag heading and its name popup.
class TagAddWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPopupMaxWidth = 262;
    static constexpr int kEntryHeight = 40;

    // `onAdd` receives the new tag once its row is stored.
    explicit TagAddWidget(std::function<void(const TagList&)> onAdd, QWidget* parent = nullptr);

    // Opens the popup as a click on the button does.
    void openPopup();
    // The open popup and its editor, or null.
    PopupMenuRoute* popup() const;
    TagNameEditor* editor() const;
    // The name typed so far; it outlives the popup, so an unsaved name is
    // there again at the next opening.
    QString text() const { return m_text; }
    QWidget* iconBox() const { return m_iconBox; }
    const Observable<bool>& hovered() const { return m_hovered; }

    // The new tag's row: pending as new (action 2), not sent yet.
    static TagList newTag(const QString& name);
    // Stores the server's answer to a new tag in its row.
    static void storeReply(TagList tag, const SendResponseModel& reply);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addTag();
    void tagSync(const TagList& tag);
    void closePopup();

    std::function<void(const TagList&)> m_onAdd;
    QString m_text;
    Observable<bool> m_hovered{false};
    QWidget* m_iconBox = nullptr;
    MenuBottomWidget* m_menu = nullptr;
    QPointer<TagNameEditor> m_editor;
};
