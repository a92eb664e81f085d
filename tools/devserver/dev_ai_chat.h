#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class AppTimer;
class DevServer;

// The AI helper of the development server:
//  - "create_dialogue" keeps the dialogue; "delete_chat" forgets it (an
//    unknown one too) and ends its stream;
//  - "chat" answers code 200 with {"relates", "chat"} (the answer record:
//    a new "unique_id", the question's id as "ai_chat_id", "send_id" "0",
//    "created_at" as a date-time text), then pushes "sync_stream_chat"
//    pieces on a timer of the installed clock: the answer, made up from the
//    question, in kPieces parts, then a last piece with "is_stop" true, the
//    whole answer as its text and the "usage";
//  - "stop_chat" records its "stop_index" and ends the dialogue's stream;
//  - GET "/v1/llm/handler" and "/v1/llm/prompt_words/<llm_id>" answer the
//    model's description and its preset questions.
// The related notes are the user's server notes whose content holds the
// question (at most 5), unless the next ones were set.
class DevAiChat : public QObject {
    Q_OBJECT
public:
    explicit DevAiChat(DevServer& server, QObject* parent = nullptr);
    ~DevAiChat() override;

    static constexpr int kPieces = 3;
    static constexpr int kPieceIntervalMs = 100;

    // The answer to a question, and the pieces it is streamed in.
    static QString answerFor(const QString& question);
    static QStringList piecesOf(const QString& answer, int count = kPieces);

    // The next "chat" only: answered with this code and message and no
    // stream; answered not at all; or relating these notes.
    void failNextChat(int code, const QString& message);
    void silenceNextChat();
    void setNextRelates(const QStringList& noteIds) { m_nextRelates = noteIds; }
    void setPieceIntervalMs(int ms) { m_intervalMs = ms; }

    // What "/v1/llm/handler" and "/v1/llm/prompt_words/<id>" answer as data.
    void setConfig(const QJsonValue& data) { m_config = data; }
    void setPromptWords(const QJsonValue& data) { m_promptWords = data; }

    struct Stop {
        QString dialogueId;
        int stopIndex = 0;
    };
    const QList<Stop>& stops() const { return m_stops; }
    // Dialogues the server keeps: unique id -> {"unique_id", "title", "is_deleted"}.
    QHash<QString, QJsonObject> dialogues(const QString& userId) const { return m_dialogues.value(userId); }
    bool isStreaming(const QString& dialogueId) const { return m_streams.contains(dialogueId); }
    // The answer ids of the chats answered so far, in order.
    const QStringList& answers() const { return m_answers; }

private:
    struct Stream;
    QJsonObject createDialogue(const QString& userId, const QJsonObject& request);
    QJsonObject chat(const QString& userId, const QJsonObject& request);
    QJsonObject stopChat(const QJsonObject& request);
    QJsonObject deleteChat(const QString& userId, const QJsonObject& request);
    QStringList relatesFor(const QString& userId, const QString& question);
    void startStream(const QString& userId, const QString& dialogueId, const QString& answerId, const QString& question);
    void nextPiece(const QString& dialogueId);
    void installControl();

    DevServer& m_server;
    int m_intervalMs = kPieceIntervalMs;
    std::optional<std::pair<int, QString>> m_nextFailure;
    std::optional<QStringList> m_nextRelates;
    QJsonValue m_config;
    QJsonValue m_promptWords;
    QList<Stop> m_stops;
    QStringList m_answers;
    QHash<QString, QHash<QString, QJsonObject>> m_dialogues;
    QHash<QString, std::shared_ptr<Stream>> m_streams;  // by dialogue id
};
