#pragma once

#include "dev_note_upload.h"
#include "dev_object_store.h"
#include "transport_fixture.h"

#include <memory>

namespace test {

// The development server with its object store and note upload, a fresh
// database, the signed-in user and the client's private key in a settings
// file; the server knows the public half.
class OutboundTest : public TransportTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file inside the application folder (the only place the replay takes
    // files from unless the user picked them).
    QString writeAppFile(const QString& name, const QByteArray& bytes);

    std::unique_ptr<DevObjectStore> objectStore;
    std::unique_ptr<DevNoteUpload> noteUpload;
};

}  // namespace test
