/*
 * Shows the change log as a scrolling column of panels, fed from one list that all instances in
 * the process share. The constructor first draws what the list already holds, then
 * getSysVersionInfo() decides whether to ask the server. A usable reply passes through
 * parseList(), replaces the shared list and has rebuild() draw the column again. The shared list
 * is the only source of the panels, so it must be changed before rebuild() is called.
 */
#include "pages/setting/update_log.h"

#include "config/global.h"
#include "http/dio_manager.h"
#include "pages/setting/set_base.h"
#include "utils/log_utils.h"
#include "widget/view_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

// The width is fixed for the life of the panel, so the wrapped body can grow only downwards. A
// width of zero or less is raised to 1.
InfoPanel::InfoPanel(const QString& title, const QString& text, int width, QWidget* parent)
    : QWidget(parent), m_title(title), m_text(text) {
    setObjectName(QStringLiteral("InfoPanel"));
    setFixedWidth(qMax(width, 1));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    auto* row = new QHBoxLayout;
    auto* dot = new QLabel;
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: #1FB46E; border-radius: 4px;"));
    // Both texts come from the server: shown as typed, never as markup.
    auto* heading = new QLabel(title);
    heading->setTextFormat(Qt::PlainText);
    row->addWidget(dot);
    row->addWidget(heading);
    row->addStretch(1);
    auto* body = new QLabel(text);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setStyleSheet(QStringLiteral("color: #555A63;"));
    column->addLayout(row);
    column->addWidget(body);
    ViewTheme::followTextScale(this, [heading, body] {
        heading->setFont(ViewTheme::font(15, QFont::Bold));
        body->setFont(ViewTheme::font(13));
    });
}

// The rows layout is constructed on m_column, so m_column has to stay declared before m_rows in
// the class: members are initialised in declaration order.
UpdateLog::UpdateLog(QWidget* parent) : QWidget(parent), m_column(new QWidget), m_rows(new QVBoxLayout(m_column)) {
    setObjectName(QStringLiteral("UpdateLog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TitleWidget(QStringLiteral("更新日志")));
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_column);
    m_rows->setContentsMargins(20, 0, 20, 20);
    column->addWidget(scroll, 1);
    // Entries from an earlier visit appear at once, without waiting for the request below. On the
    // first visit this draws no panel.
    rebuild();
    getSysVersionInfo();
}

QList<UpdataLogInfo>& UpdateLog::infoList() {
    static QList<UpdataLogInfo> list;
    return list;
}

// Splits at the Chinese full stop and drops pieces that are blank after trimming. "A。 B。" gives
// the pieces "A", " B" and "", which become two lines, "○  A" and "○  B", each ended by a newline.
// A text without a full stop becomes one line, and an empty text stays empty.
QString UpdateLog::changeLogText(const QString& changeLog) {
    QString out;
    for (const QString& piece : changeLog.split(QStringLiteral("。"))) {
        const QString line = piece.trimmed();
        if (!line.isEmpty()) out += QStringLiteral("○  ") + line + QLatin1Char('\n');
    }
    return out;
}

// The two empty outcomes differ for the caller: nullopt leaves the shared list untouched, while an
// empty array is a valid reply that clears it.
std::optional<QList<UpdataLogInfo>> UpdateLog::parseList(const QJsonValue& data) {
    if (!data.isArray()) return std::nullopt;
    QList<UpdataLogInfo> list;
    for (const QJsonValue& v : data.toArray()) {
        // Only maps are entries; anything else in the list is skipped.
        if (!v.isObject()) continue;
        const QJsonObject o = v.toObject();
        // A key that is missing or does not hold a string reads as an empty string, so the entry
        // is still added.
        list.append({o.value(QStringLiteral("version")).toString(), o.value(QStringLiteral("change_blog")).toString()});
    }
    return list;
}

QList<InfoPanel*> UpdateLog::panels() const { return m_column->findChildren<InfoPanel*>(); }

void UpdateLog::getSysVersionInfo() {
    // A filled list is reused only while both update flags are off. When it is reused, no request
    // is made and fetched() is not emitted.
    if (!Global::isUpataSys && !Global::isForceUpataSys && !infoList().isEmpty()) return;
    HttpOptions options;
    options.withLoading = false;
    options.fail = [](std::optional<int> code, const QString& message) {
        LogUtils::e(QStringLiteral("更新日志获取失败 %1 %2").arg(code ? QString::number(*code) : QString(), message));
    };
    DioManager::getInstance().executeGet(QStringLiteral("/v1/sys/version/list"), QJsonObject{{"os", "windows"}}, this,
                                         [this](const QJsonValue& data) {
                                             // A reply of the wrong shape keeps the panels already
                                             // shown, but fetched() is still emitted for it.
                                             if (const auto list = parseList(data)) {
                                                 infoList() = *list;
                                                 rebuild();
                                             }
                                             Q_EMIT fetched();
                                         },
                                         options);
}

void UpdateLog::rebuild() {
    // takeAt() only detaches an item from the layout, so both the widget and the item are deleted
    // here. The closing stretch has no widget, and deleting its null pointer does nothing.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Panels take 70% of the width left after the two side margins of 20, counted on at least 600.
    // A page 1040 wide gives 1000 * 7 / 10 = 700, and any page up to 640 wide gives 420. The width
    // is read once per rebuild, so a later resize does not change existing panels.
    const int panelWidth = qMax(width() - 40, 600) * 7 / 10;
    for (const UpdataLogInfo& info : infoList()) {
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: #ECEEF1;"));
        m_rows->addWidget(divider);
        m_rows->addWidget(new InfoPanel(QStringLiteral("Parvok ") + info.version + QLatin1Char(' '),
                                        changeLogText(info.changeLog), panelWidth));
    }
    // Takes up the spare height, so that a short list stays at the top instead of being spread
    // over the page.
    m_rows->addStretch(1);
}
