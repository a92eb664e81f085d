#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

// A hover label above and to the left of its trigger: its left edge 80 px
// left of the trigger's, its top the trigger's height plus 13 px above the
// trigger's top. Entering shows it (or, when one is already shown after a
// missed leave, removes it); leaving or the tooltip's end removes it.
class CustomTooltip : public QWidget {
    Q_OBJECT
public:
    using ContentBuilder = std::function<QWidget*()>;
    static constexpr int kLeftShift = 80;
    static constexpr int kGap = 13;

    CustomTooltip(QWidget* trigger, ContentBuilder content, QWidget* parent = nullptr);
    ~CustomTooltip() override;

    QWidget* trigger() const { return m_trigger; }
    QWidget* entry() const { return m_entry; }
    bool isShown() const { return !m_entry.isNull(); }

    // Top-left of the label for a trigger at `trigger` (window coordinates).
    static QPoint placement(QRect trigger);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void removeEntry();

    QWidget* m_trigger;
    ContentBuilder m_builder;
    QPointer<QWidget> m_entry;
};
