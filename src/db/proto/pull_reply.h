#pragma once

#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "db/proto/pk_block_list.pb.h"
#include "db/proto/pk_user_tag.pb.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <optional>

// The protobuf replies of the note and tag pulls, and their mapping to the
// maps the record readers take. The mapping follows the proto3 JSON rules:
// fields in number order, zero and empty values left out, int64 as decimal
// text (so 64-bit numbers stay exact), nested messages as maps.
namespace PullReply {

// Decodes a reply body; nothing when the bytes are not a valid message.
std::optional<pk_block_list::PkBlockList> decodeBlockList(const QByteArray& bytes);
std::optional<pk_user_tag::PkUserTag> decodeUserTag(const QByteArray& bytes);

// The JSON form of one pulled note, for ContentBean::fromJson.
QJsonObject toJson(const pk_block_list::PkBlockList::PkBlockItem& item);
QJsonObject toJson(const pk_block_list::PkBlockList::PkBlockItem::PkBlockMedium& medium);
QJsonObject toJson(const pk_block_list::BlockQuote& quote);
// The JSON form of one pulled tag, for TagList::fromJson.
QJsonObject toJson(const pk_user_tag::PkUserTag::PkUserTagItem& item);

// Every item of a reply as a record.
QList<ContentBean> toContentBeans(const pk_block_list::PkBlockList& reply);
QList<TagList> toTagLists(const pk_user_tag::PkUserTag& reply);

}  // namespace PullReply
