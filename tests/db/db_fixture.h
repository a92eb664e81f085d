#pragma once

#include "db/db_manager.h"
#include "support/test_env.h"

#include <QStringList>

namespace test {

// A fresh database file in a temporary data root, with "u1" signed in.
class DbTest : public DataRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    QString dbPath() const;
    static void signIn(const QString& userId);
    DBManager& manager() { return DBManager::instance(); }
    db::Connection& connection() { return *manager().myDB(); }
    db::Rows rows(const QString& sql, const QVariantList& values = {}) { return connection().select(sql, values); }
    qint64 scalar(const QString& sql, const QVariantList& values = {});

    // A top-level live note row of user u1, unless the fields say otherwise.
    static db::Row note(const QString& uniqueId, const QVariantMap& fields = {});
    void insertNotes(const db::Rows& notes);

    // Runs the event loop until the posted announcements have been delivered;
    // answers the "dbDataChange" arguments seen since the last call.
    QStringList takeAnnouncements();
    void listenForChanges();

private:
    QObject m_listener;
    QStringList m_seen;
};

}  // namespace test
