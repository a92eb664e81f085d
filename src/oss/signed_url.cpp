/*
 * Passes requests for a signed address to the installed signer, or to OssTokenManager when none is
 * set, and turns a missing link into an empty text.
 */
#include "oss/signed_url.h"

#include "oss/oss_token_manager.h"

namespace {
SignedUrl::Signer& signer() {
    static SignedUrl::Signer s;
    return s;
}

void signWithStorage(const QString& path, QObject* context, Completion<QString> done) {
    OssTokenManager::instance().getOssUrl(path, QString(), context,
                                          [done](std::optional<QString> url) { done(url.value_or(QString())); });
}
}  // namespace

void SignedUrl::setSigner(Signer s) { signer() = std::move(s); }

void SignedUrl::getOssUrl(const QString& path, QObject* context, Completion<QString> done) {
    // Answered at once within this call, so no signer sees an empty path.
    if (path.isEmpty()) return done(QString());
    if (signer()) return signer()(path, context, std::move(done));
    signWithStorage(path, context, std::move(done));
}
