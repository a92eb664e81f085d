/*
 * Keeps one process-wide signer and passes each non-empty path to it once it is installed.
 */
#include "utils/signed_url.h"

namespace {
SignedUrl::Signer& signer() {
    static SignedUrl::Signer s;
    return s;
}
}  // namespace

void SignedUrl::setSigner(Signer s) { signer() = std::move(s); }

QString SignedUrl::getOssUrl(const QString& path) {
    if (path.isEmpty() || !signer()) return QString();
    return signer()(path);
}
