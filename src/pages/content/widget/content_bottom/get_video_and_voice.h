#pragma once

#include "utils/observable.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class ContentBottomController;
class CustomCircularProgressIndicator;
class GetVideoVoiceHelper;
class QLabel;
class QPlainTextEdit;
class QuillController;
class ShowBasePage;
class SvgIcon;
class TextButton;

// The link-extraction dialog the composer's link button opens, in the
// detail frame: a white panel 500 wide under our brand picture with a
// close icon, the title, a six-line field for the link, the green
// "提取音视频和文章" button (a spinner beside its text while a request is
// decided) and the grey "仅粘贴文本". The field is plain text: nothing
// pasted there is read as markup.
class GetVideoAndVoice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kMinHeight = 313;
    static constexpr int kFieldLines = 6;
    static constexpr int kBrandHeight = 120;
    static inline const QString kTitle = QStringLiteral("提取链接中的音视频、文章");
    static inline const QString kHint =
        QStringLiteral("请输入链接\n视频链接支持: 抖音、bilibili、小红书、快手、微博\n文章链接支持: 微信公众号、36氪、虎嗅网");
    static inline const QString kExtractLabel = QStringLiteral("提取音视频和文章");
    static inline const QString kPasteLabel = QStringLiteral("仅粘贴文本");
    static inline const QString kEmptyExtract = QStringLiteral("提取内容不能为空");
    static inline const QString kEmptyPaste = QStringLiteral("粘贴内容不能为空");
    static inline const QString kBrandAsset = QStringLiteral("assets/svg/ic_video_brand.svg");

    // `helper` runs the extractions; `composer` takes "仅粘贴文本" (into its
    // editor's controller) and the refusals once the dialog has closed.
    GetVideoAndVoice(GetVideoVoiceHelper* helper, ContentBottomController* composer, QWidget* parent = nullptr);

    // Opens the dialog of the composer over the window of `context`; an
    // accepted extraction closes it. nullptr when that window has no overlay.
    static ShowBasePage* show(QWidget* context, ContentBottomController* composer);

    // Runs once an extraction was accepted.
    void setOnSuccess(std::function<void()> onSuccess) { m_onSuccess = std::move(onSuccess); }

    // The field's text as it stands.
    QString inputStr() const;
    // Set while an extraction request is being decided.
    Observable<bool> isLoading{false};

    // What the two buttons do.
    void extract();
    void pasteOnly();
    // Puts the text into the composer's document just before its final
    // line break, with the caret right after it.
    static void paseTextIntoInput(QuillController* composer, const QString& text);

    QPlainTextEdit* field() const { return m_field; }
    QWidget* extractButton() const { return m_extract; }
    CustomCircularProgressIndicator* spinner() const { return m_spinner; }
    TextButton* pasteButton() const { return m_paste; }
    SvgIcon* closeIcon() const { return m_close; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Taps on the panel itself do nothing (they never reach the frame).
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void closeDialog();
    void followTextScale();

    QPointer<GetVideoVoiceHelper> m_helper;
    QPointer<ContentBottomController> m_composer;
    std::function<void()> m_onSuccess;
    SvgIcon* m_close = nullptr;
    QLabel* m_title = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QWidget* m_extract = nullptr;
    QLabel* m_extractText = nullptr;
    CustomCircularProgressIndicator* m_spinner = nullptr;
    TextButton* m_paste = nullptr;
};
