#pragma once

#include <QString>

// Table names of the local database, and the named sort orders that callers
// may pass to the paging reads (no other order text is accepted).
namespace DbTables {
inline const QString noteList = QStringLiteral("TABLE_NOTE_LIST");
inline const QString searchList = QStringLiteral("TABLE_SEARCH_LIST");
inline const QString videoThumbnail = QStringLiteral("TABLE_SEARCH_VIDEOTHUMNNAIL");
inline const QString userInfoCatch = QStringLiteral("TABLE_USERINFO_CATCH");
inline const QString fileCache = QStringLiteral("TABLE_FILE_CACHE");
inline const QString tagList = QStringLiteral("TABLE_TAG_LIST");
inline const QString blockTag = QStringLiteral("TABLE_BLOCK_TAG");
inline const QString noteFile = QStringLiteral("TABLE_NOTE_FILE");
inline const QString noteQuote = QStringLiteral("TABLE_NOTE_QUOTE");
inline const QString aiChatDialogue = QStringLiteral("TABLE_AI_CHAT_DIALOGUE");
inline const QString aiChat = QStringLiteral("TABLE_AI_CHAT");
inline const QString aiChatRelationNote = QStringLiteral("TABLE_AI_CHAT_RELATION_NOTE");

// The owner column: "user_id" in the three AI tables, "userId" elsewhere.
QString ownerColumn(const QString& table);
bool isKnownTable(const QString& table);
}  // namespace DbTables

namespace DbOrder {
// The search history.
inline const QString createTimeDesc = QStringLiteral("create_time DESC");
// The local note pages.
inline const QString notePage = QStringLiteral("create_time DESC,auto_id DESC");
inline const QString createTimeAsc = QStringLiteral("create_time ASC");
bool isKnown(const QString& order);
}  // namespace DbOrder
