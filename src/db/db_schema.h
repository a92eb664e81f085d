#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

// The schema at version 23 and the steps that bring an older file to it.
// Every step throws db::DbError on failure; the caller runs them all in one
// transaction, so a failed upgrade leaves the file as it was.
class DbSchema {
public:
    static constexpr int kVersion = 23;

    // Table name and CREATE text, in creation order.
    using TableList = QList<QPair<QString, QString>>;
    static const TableList& tableGroup();
    static const TableList& updateTableGroup();

    static int readVersion(db::Connection& connection);
    static void stampVersion(db::Connection& connection);

    static bool isTableExits(db::Connection& connection, const QString& name);
    static bool doesColumnExist(db::Connection& connection, const QString& table, const QString& column);
    // The table's column names, read with table_info.
    static QStringList columns(db::Connection& connection, const QString& table);

    static void onCreate(db::Connection& connection);
    static void onUpgrade(db::Connection& connection, int oldVersion);
    static void onUpgradeTagList(db::Connection& connection);
    // Puts back the tag table that an older client's cut-off rebuild left
    // as TABLE_TAG_LIST_final or TABLE_TAG_LIST_backup; part of both paths.
    static void recoverTagListRebuild(db::Connection& connection);

    // Indexes the note pages, counts and updates by id need at 100,000 notes.
    // They change no result and are not part of the versioned schema.
    static void createIndexes(db::Connection& connection);
    static bool hasAllIndexes(db::Connection& connection);
    static const QStringList& indexStatements();

private:
    static void addColumnIfMissing(db::Connection& connection, const QString& table, const QString& column,
                                   const QString& type);
    // The columns added since `oldVersion`, each only when it is missing.
    static void addMissingColumns(db::Connection& connection, int oldVersion);
    // Version 23 added the note column pendingFlags: the star, to-do and
    // status changes that still wait for their own request (bits 1, 2, 4).
    static void markWaitingFlags(db::Connection& connection);
};
