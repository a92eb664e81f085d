#pragma once

#include <QString>
#include <functional>

// What the shell needs of object storage: the signed download address of a
// stored path. Object storage installs its signer; until then, and for an
// empty path, the address is "".
namespace SignedUrl {
using Signer = std::function<QString(const QString& path)>;
void setSigner(Signer signer);
QString getOssUrl(const QString& path);
}  // namespace SignedUrl
