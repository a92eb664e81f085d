/*
 * Keeps one entry per note in a process-wide table and runs that note's jobs one after another.
 * begin counts up the note's tickets, run starts a job or queues it, and the done callback leads
 * through next to the following job. The entry goes when the last job ends, so isLatest has to be
 * asked before done is called. Nothing here locks, so all calls must come from one thread.
 */
#include "pages/content/widget/edit_content/edit_save_queue.h"

#include "utils/log_utils.h"

#include <exception>
#include <memory>

QHash<QString, EditSaveQueue::Entry>& EditSaveQueue::entries() {
    static QHash<QString, Entry> table;
    return table;
}

int EditSaveQueue::begin(const QString& uniqueId) { return ++entries()[uniqueId].latest; }

// False for every ticket once the entry is erased.
bool EditSaveQueue::isLatest(const QString& uniqueId, int ticket) {
    const auto it = entries().constFind(uniqueId);
    return it != entries().constEnd() && it->latest == ticket;
}

int EditSaveQueue::unfinished(const QString& uniqueId) {
    const auto it = entries().constFind(uniqueId);
    if (it == entries().constEnd()) return 0;
    return int(it->waiting.size()) + (it->running ? 1 : 0);
}

void EditSaveQueue::run(const QString& uniqueId, Job job) {
    Entry& entry = entries()[uniqueId];
    if (entry.running) {
        entry.waiting.append(std::move(job));
        return;
    }
    start(uniqueId, std::move(job));
}

void EditSaveQueue::start(const QString& uniqueId, Job job) {
    entries()[uniqueId].running = true;
    // A job that reports twice must not start two others.
    auto reported = std::make_shared<bool>(false);
    auto done = [uniqueId, reported] {
        if (*reported) return;
        *reported = true;
        next(uniqueId);
    };
    try {
        // No reference into the table is held across this call: the job may call begin, run or
        // done before it returns, and each can change the table.
        job(done);
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("编辑保存失败 =======> ") + QString::fromUtf8(error.what()));
        done();
    }
}

void EditSaveQueue::next(const QString& uniqueId) {
    auto it = entries().find(uniqueId);
    if (it == entries().end()) return;
    if (it->waiting.isEmpty()) {
        // Nothing holds a ticket of the note any more: its count may start afresh.
        entries().erase(it);
        return;
    }
    // Taken out before start, which may run the job to its end at once and so invalidate the
    // iterator.
    Job job = it->waiting.takeFirst();
    start(uniqueId, std::move(job));
}
