#pragma once

#include "support/fake_audio_output.h"
#include "outbound_fixture.h"

#include "beans/content_bean.h"
#include "pages/recycle/widget/content_list.h"
#include "pages/recycle/widget/recycle_content_controller.h"

#include <QStringList>
#include <memory>

namespace test {

// Records what the bin's player is asked to do.
using FakeOutput = FakeAudioOutput;

// The development server, a fresh database with the signed-in user, a
// manual clock and the network reported up; the bin's list is opened on
// our own channel with a fake player.
class RecycleTest : public OutboundTest {
protected:
    static constexpr qint64 kDay = 24 * 3600;

    void SetUp() override;
    void TearDown() override;

    qint64 now() const;
    // A text note stored with that status, last updated `ageDays` ago.
    ContentBean storeNote(const QString& uniqueId, qint64 status, double ageDays, const QString& parentId = {});
    // Its file row, tag link and quote.
    void storeSideRows(const QString& uniqueId);
    // The same note on the server, so "update_status" finds it.
    void storeOnServer(const ContentBean& note);
    qint64 count(const QString& sql) const;
    // Rows of that unique id in the note, file, tag link and quote tables.
    QList<qint64> rowsOf(const QString& uniqueId) const;
    // "update_status" frames the server received.
    int statusRequests() const;

    recycle::ContentList& open(bool withChannel = false);
    RecycleContentController& bin() const { return list->controller(); }
    QStringList listedKeys() const;

    std::unique_ptr<recycle::ContentList> list;
    QStringList played;
};

}  // namespace test
