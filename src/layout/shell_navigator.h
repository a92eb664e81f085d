#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QVariantAnimation>

// The shell's own nested navigator: one page per location of the router's
// stack, the top one shown. Pages that stay on the stack are kept; a page
// whose route fades comes in and goes out over 300 ms.
class ShellNavigator : public QWidget {
    Q_OBJECT
public:
    explicit ShellNavigator(QWidget* parent = nullptr);

    void sync(const QStringList& locations);
    QStringList locations() const { return m_locations; }
    QWidget* currentPage() const { return m_pages.isEmpty() ? nullptr : m_pages.last(); }
    // The fade of the page that came or went last; nullptr for pages without
    // a transition.
    QVariantAnimation* transition() const { return m_transition; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fade(QWidget* page, bool in);
    void showTop();

    QStringList m_locations;
    QList<QWidget*> m_pages;
    QPointer<QVariantAnimation> m_transition;
};
