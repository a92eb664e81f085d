#pragma once

#include "beans/content_bean.h"
#include "beans/media.h"

#include "socket/socket_manager_util.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class SocketManagerUtil;
struct SendResponseModel;

// What the notes page gives the recorder: close the panel, a note was
// inserted or its upload state changed, its transcription state changed.
struct SoundRecordCallbacks {
    std::function<void()> close;
    std::function<void(const ContentBean&)> created;
    std::function<void(const ContentBean&)> changed;
};

// The road of one recorded note after "发送": upload of the WAV file,
// speech to text, then "upload_block". It outlives the recorder's panel,
// which closes at once, and deletes itself at the end. The note is held in
// SendingNotes throughout, so the offline replay never sends it at the
// same time; a note deleted meanwhile (Global::UnUpdateList) is not sent.
class VoiceNoteSender : public QObject {
    Q_OBJECT
public:
    static inline const QString kMime = QStringLiteral("audio/x-wav");
    static inline const QString kStoreFailed = QStringLiteral("保存失败，请重试");

    // `channel` null: the process's channel.
    VoiceNoteSender(ContentBean note, SoundRecordCallbacks callbacks, SocketManagerUtil* channel);
    ~VoiceNoteSender() override;

    // Uploads the note's one attachment and carries on from there.
    void start();
    void sendVoiceToText(const QString& fileId, ContentBean note, const QList<Media>& uploaded, const UpdateMedia& media);
    void uploadBlock(ContentBean note, const QList<Media>& uploaded, const UpdateMedia& media);

    // The "upload_block" request of the stored row: sorted keys, the row's
    // content decoded (an empty list when it does not decode).
    static QJsonObject uploadBlockRequest(const QVariantMap& row, const ContentBean& note, const UpdateMedia& media);

    // Senders still running (tests wait for none).
    static int running();

private:
    void onUploaded(std::optional<QList<Media>> uploaded);
    void onBlockReply(ContentBean note, const QList<Media>& uploaded, const SendResponseModel& reply);
    bool deletedMeanwhile();
    void finish();
    SocketManagerUtil& channel() const;

    ContentBean m_note;
    SoundRecordCallbacks m_callbacks;
    QPointer<SocketManagerUtil> m_channel;
    bool m_ownChannel = false;
    bool m_finished = false;
};
