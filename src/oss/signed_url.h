#pragma once

#include "utils/async.h"

#include <QObject>
#include <QString>
#include <functional>

// The signed download address of a stored object path, as the views ask for
// it. It is signed by the object storage's credentials (OssTokenManager);
// tests may install another signer. An empty path, or no credentials,
// answers "".
namespace SignedUrl {
using Signer = std::function<void(const QString& path, QObject* context, Completion<QString> done)>;
// nullptr restores signing through the object storage.
void setSigner(Signer signer);
void getOssUrl(const QString& path, QObject* context, Completion<QString> done);
}  // namespace SignedUrl
