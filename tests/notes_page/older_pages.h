#pragma once

#include "pages/content/widget/content_controller.h"
#include "support/test_env.h"

#include <QObject>
#include <optional>

namespace test {

// Loads the page's next older page and waits for what it came to: the page
// is read off the UI thread, and olderPageRead answers.
inline ContentController::LoadResult loadOlder(ContentController& page) {
    std::optional<ContentController::LoadResult> answer;
    QObject context;
    QObject::connect(&page, &ContentController::olderPageRead, &context,
                     [&](ContentController::LoadResult result) { answer = result; });
    const ContentController::LoadResult started = page.onLoadMore();
    if (started != ContentController::LoadResult::reading) return started;
    if (!waitUntil([&] { return answer.has_value(); })) return ContentController::LoadResult::reading;
    return *answer;
}

}  // namespace test
