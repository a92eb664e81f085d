#pragma once

#include "db/sqlite_db.h"

// The base of the table helpers (the notes helper, the AI helper).
class DBBaseActionHelper {
public:
    virtual ~DBBaseActionHelper() = default;

    // The signed-in user's id; empty when nobody is signed in.
    QString userId() const;
    // No transaction; a failure is logged and answered false.
    bool insert(const QString& table, const db::Row& row) const;
    // The signed-in user's TABLE_NOTE_LIST rows that match every condition
    // (the user id condition is always set to the signed-in user). Reads as
    // no rows on failure.
    db::Rows query(const QVariantMap& conditions) const;
};
