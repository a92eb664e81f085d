#pragma once

#include "notes_list_fixture.h"

#include "pages/content/widget/voice/voice_container_widegt.h"
#include "pages/content/widget/voice/voice_container_widegt_state.h"
#include "socket/send_response_model.h"
#include "voice/asr_util.h"

#include <QImage>
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace test {

// Speech to text that answers when the test says so; like the real one, it
// drops an answer whose context is gone.
class FakeAsr : public AsrUtil {
public:
    struct Start {
        QString fileId;
        QString path;
        AsrType type;
        std::optional<qint64> duration;
        Completion<std::optional<QString>> done;
    };
    std::vector<Start> starts;
    void start(const QString& fileId, const QString& path, AsrType type, std::optional<qint64> duration, QObject* context,
               Completion<std::optional<QString>> done) override {
        if (context) done = guarded<std::optional<QString>>(context, std::move(done));
        starts.push_back({fileId, path, type, duration, std::move(done)});
    }
    void answer(std::optional<QString> text, int index = -1) {
        Start& s = starts.at(index < 0 ? starts.size() - 1 : index);
        s.done(text);
    }
};

// The voice cards over the notes page's listed notes: speech to text, the
// polish channel and the toasts are fakes the test reads.
class VoiceCardTest : public NotesListTest {
protected:
    static constexpr int kWidth = 500;

    struct Sent {
        QJsonObject request;
        QString fileId;
        SocketManagerUtil::Callback done;
    };

    void SetUp() override;
    void TearDown() override;

    // A voice note n with its recording (file id "f<n>", `duration` s) and
    // its transcript; stored and listed.
    static ContentBean voiceNote(int n, const QString& text, std::optional<qint64> duration = 10);
    void list(const QList<ContentBean>& notes);
    ContentBean listed(int n) const;
    ContentBean stored(int n) const;

    VoiceCards& cards() const { return VoiceCards::instance(); }
    VoiceContainerWidegt::Layout layout(int n) const { return cards().layoutOf(listed(n), kWidth); }
    // One frame of the card of note n.
    void paint(int n);
    // A tap on the part of note n's card.
    bool tap(int n, VoiceContainerWidegt::Part part);
    // The chip labels under the transcript.
    QStringList chips(int n) const;
    static void reply(const Sent& sent, int code, const QString& content);

    FakeAsr* asr = nullptr;
    std::vector<Sent> sent;
    QStringList toasts;
    QImage canvas{kWidth, 600, QImage::Format_ARGB32_Premultiplied};
};

}  // namespace test
