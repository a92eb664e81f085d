#pragma once

#include "beans/block_tag_model.h"
#include "beans/content_bean.h"
#include "beans/tag_list.h"
#include "db/db_manager.h"

// The static facade the rest of the program calls for the local database.
// Every write answers whether it was stored; see DBManager for the rules
// every statement follows (known columns only, bound values, owner filter).
class DBActionHelper {
public:
    static bool insert(const QString& table, const db::Row& row);
    static bool insertList(const QString& table, const db::Rows& rows);
    static bool updateById(const db::Row& row);
    static bool updateListById(const db::Rows& rows);
    static bool update(const db::Row& row);
    static bool updateByFields(const QString& table, const QVariantMap& conditions, const QVariantMap& values);
    static bool deleteRows(const QString& table, const QVariantMap& conditions);
    static bool deleteList(const QString& table, const QStringList& uniqueIds, const QVariantMap& condition = {});

    static db::Rows findOne(const QString& table, const QVariantMap& conditions, const QVariantMap& orCondition = {},
                            bool* ok = nullptr);
    static db::Rows findOrcondition(const QString& table, const QVariantMap& conditions, const QString& sortStr = {});
    // The TABLE_NOTE_LIST rows with that id.
    static db::Rows find(const QString& id, bool* ok = nullptr);
    // TABLE_SEARCH_LIST rows, newest first.
    static db::Rows findByCondition(const QVariantMap& conditions, bool* ok = nullptr);
    static db::Rows findConditions(const QVariantMap& conditions, bool* ok = nullptr);
    static db::Rows findByPage(const QString& table, const QVariantMap& conditions, int pageSize,
                               const QString& order, int page = 1);
    static qint64 getCountByInfo(const QVariantMap& conditions, bool* ok = nullptr);
    static db::Rows queryList(const QVariantMap& conditions, const QStringList& blockTypes, const QString& searchText,
                              const QStringList& columns = {});

    // ---- tag writers: each one block transaction; true when committed ----
    // Rows are the records' row forms (TagList.toDBJson, ContentBean.toDBJson,
    // BlockTagModel.toJson), with the new name already put in by the caller.
    static bool tagRename(const QString& oldName, const db::Row& tag, const QString& userId,
                          const db::Rows& blockList = {}, const db::Rows& blockTagsList = {}, bool isNewTag = false);
    static bool tagDelete(const db::Row& tag, const QString& userId, const db::Rows& blockList,
                          const db::Rows& blockTagsList = {}, bool isTagShiftDelete = false);
    static bool tagPullDelAndInsert(const QString& userId, const db::Rows& tags);
    // The tag pull writes each page as it arrives into a staging table of
    // the connection (first row of a name wins), so no pull holds all its
    // tags in memory; only a whole pull replaces the user's tags with it.
    // `fresh` starts the staging anew.
    static bool tagPullStage(const db::Rows& tags, bool fresh);
    // The staged rows of these names.
    static db::Rows tagPullStaged(const QStringList& names);
    // In one transaction: the user's tags become the staged rows, except
    // those of `overridden` names, plus `merged`; the staging goes.
    static bool tagPullReplace(const QString& userId, const QStringList& overridden, const db::Rows& merged);
    static void tagPullDiscard();

    // The same writes inside the caller's block transaction (there are no
    // nested transactions): they throw db::DbError and leave the commit or
    // rollback to the caller.
    static void tagRename(db::Connection& connection, const QString& oldName, const db::Row& tag,
                          const QString& userId, const db::Rows& blockList, const db::Rows& blockTagsList,
                          bool isNewTag);
    static void tagDelete(db::Connection& connection, const db::Row& tag, const QString& userId,
                          const db::Rows& blockList, const db::Rows& blockTagsList, bool isTagShiftDelete);

    // The note's create time alone: the service's, where it made the note
    // (no edit changes a create time, so it stands whatever else the row keeps).
    static void writeCreateTime(db::Connection& connection, const QString& uniqueId, const QString& userId,
                                qint64 createTime);

    // The same writers on records.
    static bool tagRename(const QString& oldName, const TagList& tag, const QString& userId,
                          const QList<ContentBean>& blockList, const QList<BlockTagModel>& blockTagsList = {},
                          bool isNewTag = false);
    static bool tagDelete(const TagList& tag, const QString& userId, const QList<ContentBean>& blockList,
                          const QList<BlockTagModel>& blockTagsList = {}, bool isTagShiftDelete = false);

    static db::Rows rowsOf(const QList<ContentBean>& notes);
    static db::Rows rowsOf(const QList<BlockTagModel>& links);
};
