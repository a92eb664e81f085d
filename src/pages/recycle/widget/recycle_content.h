#pragma once

#include "pages/recycle/widget/content_list.h"

#include <QWidget>

class QLabel;

// The notice that the bin empties itself after 30 days, and the list under
// it, 10 % of the window's width in from either side.
class RecycleContent : public QWidget {
    Q_OBJECT
public:
    static inline const QString kNotice = QStringLiteral("回收站内的Parvok内容将会在30天后自动删除");
    explicit RecycleContent(recycle::ContentList::Factory factory = {}, QWidget* parent = nullptr);
    recycle::ContentList* list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    recycle::ContentList* m_list;
};
