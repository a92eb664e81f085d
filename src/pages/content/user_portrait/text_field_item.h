#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;

// The free-text answer of a question: a round check, then a box holding
// "其他", a divider and the text field. The field is usable only while
// checked. A click on the check flips it: checked hands "" to the callback
// (the free-text answer becomes the choice, still empty), unchecked hands
// none (the choice goes); every edit of the text hands the text.
class TextFieldItem : public QWidget {
    Q_OBJECT
public:
    using Changed = std::function<void(std::optional<QString>)>;

    TextFieldItem(qint64 categoryId, const QString& hint, bool checked, const QString& initialText, Changed onChanged,
                  QWidget* parent = nullptr);

    qint64 categoryId() const { return m_categoryId; }
    bool isChecked() const { return m_checked; }
    QString text() const;
    QLineEdit* field() const { return m_field; }
    QString hint() const;
    // The dialog's rebuild: when the choice moved to another answer, the row
    // clears its text and unchecks itself, without calling back.
    void syncChecked(bool checked);
    // As a click on the round check.
    void toggle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect checkRect() const;
    QRect boxRect() const;
    void applyChecked();
    void placeField();

    qint64 m_categoryId;
    Changed m_onChanged;
    QLineEdit* m_field;
    bool m_checked;
    bool m_hover = false;
    bool m_syncing = false;
};
