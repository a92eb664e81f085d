/*
 * Reads the note by its unique id in one direct query and emits `updated` only when a row is
 * found; refreshListUI swaps the note without any query.
 */
#include "pages/content_type_page/related_page/widget/relate_content_left_controller.h"

#include "db/shorthand_action_helper.h"

void RelateContentLeftController::fetchRelateContentLeft(const QString& id) {
    if (id.isEmpty()) return;
    const db::Rows rows = ShorthandActionHelper::instance().query({{QStringLiteral("unique_id"), id}});
    if (rows.isEmpty()) return;
    note = ContentBean::fromJson(rows.first());
    Q_EMIT updated();
}

void RelateContentLeftController::refreshListUI(const ContentBean& shown) {
    note = shown;
    Q_EMIT updated();
}
