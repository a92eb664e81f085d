#pragma once

#include "beans/content_bean.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

// Shared by the two halves of GetVideoVoiceHelper (tasks and results).
namespace ExtractionInternal {

QString userId();
// The condition naming the note's own row among the signed-in user's.
QVariantMap ownRow(const ContentBean& note);

// Where a late toast goes: the first owner while it lives, else the
// fallback; dropped when both were given and are gone, and on the main
// window when none was given.
class ToastOwner {
public:
    explicit ToastOwner(QObject* owner, QObject* fallback = nullptr)
        : m_owner(owner), m_fallback(fallback), m_given(owner || fallback) {}
    QObject* object() const { return m_owner ? m_owner.data() : m_fallback.data(); }
    void error(const QString& text) const;
    void success(const QString& text) const;

private:
    QPointer<QObject> m_owner;
    QPointer<QObject> m_fallback;
    bool m_given;
};

}  // namespace ExtractionInternal
