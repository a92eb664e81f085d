#pragma once

#include "beans/keyboard_set_type.h"

#include <QWidget>
#include <functional>

class CustomSlider;
class QLabel;

// The page's controller: it holds nothing and does nothing of its own; it is
// registered while the page lives so that others can tell the page is open.
class FeatLogic {};

// One line: a round check icon (green when ticked, grey when not) and the
// label. Only the icon reacts to clicks; it reports the negated flag.
class CustomCheckBoxWidget : public QWidget {
    Q_OBJECT
public:
    CustomCheckBoxWidget(const QString& label, bool ticked, std::function<void(bool)> onChanged,
                         QWidget* parent = nullptr);
    bool isTicked() const { return m_ticked; }
    void setTicked(bool ticked);
    QString label() const;
    QWidget* icon() const { return m_icon; }

private:
    bool m_ticked;
    QWidget* m_icon;
    QLabel* m_label;
};

// A box with a title row (a small green dot and the title) above the child.
class InfoContain : public QWidget {
    Q_OBJECT
public:
    InfoContain(const QString& title, QWidget* child, QWidget* parent = nullptr);
};

// The page at "/setting/feat": the text size of the whole window, the send
// and line-break keys, and the read-only show/hide hot key. Every choice is
// stored at once; leaving the page needs no saving.
class FeatPage : public QWidget {
    Q_OBJECT
public:
    explicit FeatPage(QWidget* parent = nullptr);
    ~FeatPage() override;

    CustomSlider* slider() const { return m_slider; }
    // The send-key (sendRow) or line-break (lineRow) box for a key.
    CustomCheckBoxWidget* sendBox(KeyboardSetType key) const;
    CustomCheckBoxWidget* lineBox(KeyboardSetType key) const;
    // The words under the slider ("最小", "标准", "最大"), drawn at scale 1.
    QWidget* sliderWords() const { return m_words; }

private:
    QWidget* buildTextSize();
    QWidget* buildKeys();
    QWidget* buildHotKey();
    QWidget* keyRow(const QString& title, bool isSend);
    void setTextScale(double step);
    void chooseSend(KeyboardSetType key);
    void chooseLine(KeyboardSetType key);
    void showKeys();
    static void updateAppStorage();

    CustomSlider* m_slider = nullptr;
    QWidget* m_words = nullptr;
    CustomCheckBoxWidget* m_send[2] = {};
    CustomCheckBoxWidget* m_line[2] = {};
};
