#pragma once

#include "pages/recycle/widget/content_list.h"

#include <QWidget>

class RecycleContent;

// The recycle bin at the route "/recycle": the title bar above the notice
// and the list, in the settings pages' frame.
class RecyclePage : public QWidget {
    Q_OBJECT
public:
    explicit RecyclePage(recycle::ContentList::Factory factory = {}, QWidget* parent = nullptr);
    RecycleContent* content() const { return m_content; }

private:
    RecycleContent* m_content;
};
