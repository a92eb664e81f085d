// The local development server as a program: ./run.sh starts it and points
// the client at it.
#include "dev_account.h"
#include "dev_ai_chat.h"
#include "dev_asr.h"
#include "dev_feedback.h"
#include "dev_note_upload.h"
#include "dev_object_store.h"
#include "dev_parse.h"
#include "dev_polish.h"
#include "dev_portrait.h"
#include "dev_relates.h"
#include "dev_server.h"
#include "dev_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

// Starts the server, attaches the services to it, seeds a user if asked, and announces the
// addresses before entering the event loop. The order matters: the services take the running
// server by reference, and whoever reads the addresses should find the listeners open and the user
// in place. A failed start-up step ends the program with exit code 1.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local development server of the note client (loopback only)."));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("SQLite file of the state (memory when omitted)."),
                                  QStringLiteral("file"));
    const QCommandLineOption ports(QStringLiteral("ports-file"),
                                   QStringLiteral("Write the service addresses and the control key here (mode 0600); "
                                                  "without it the control routes cannot be used."),
                                   QStringLiteral("file"));
    const QCommandLineOption seedUser(QStringLiteral("seed-user"),
                                      QStringLiteral("Seed one user: id,phone,sms-code,token (any of the last three may be empty; "
                                                     "a code given here is accepted once, like one from the SMS route)."),
                                      QStringLiteral("fields"));
    const QCommandLineOption ossKey(QStringLiteral("oss-public-key"),
                                    QStringLiteral("PEM public key the object-storage credentials are sealed to."),
                                    QStringLiteral("file"));
    parser.addOptions({data, ports, seedUser, ossKey});
    // Prints the help or an error and exits by itself on --help or an unknown option, so no state
    // is opened in those cases.
    parser.process(app);

    DevServer server;
    if (!server.start(parser.value(data))) {
        std::fprintf(stderr, "devserver: cannot start\n");
        return 1;
    }
    // As locals of main the services last as long as the event loop and are destroyed in reverse
    // order, before the server they refer to. The object store must stay declared ahead of the
    // speech service, which is given a pointer to it.
    DevObjectStore objectStore(server);
    DevNoteUpload noteUpload(server);
    DevParse parse(server);
    DevPortrait portrait(server);
    DevRelates relates(server);
    DevPolish polish(server);
    DevAiChat aiChat(server);
    DevVersion version(server);
    DevAsr asr(server, &objectStore);
    DevAccount account(server);
    DevFeedback feedback(server);
    // The key is loaded only when the option is given and listening has succeeded.
    if (!objectStore.listen() || (parser.isSet(ossKey) && !objectStore.loadClientPublicKey(parser.value(ossKey)))) {
        std::fprintf(stderr, "devserver: cannot start the object store\n");
        return 1;
    }
    if (parser.isSet(seedUser)) {
        // Missing trailing fields read as empty: "u1,,1234" gives user u1 no phone, the code 1234
        // and a generated token. A field cannot itself contain a comma.
        const QStringList parts = parser.value(seedUser).split(QLatin1Char(','));
        QString token = parts.value(3);
        if (token.isEmpty()) token = QString::number(QRandomGenerator::system()->generate64(), 16);
        const QString userId = parts.value(0);
        server.seedUser({userId, parts.value(1), QStringLiteral("local"), QStringLiteral("本地用户"), QString(), 0}, token,
                        parts.value(2));
    }
    // The control key goes to the owner-only ports file alone, never to a terminal or log.
    std::fputs(server.addressesText().constData(), stdout);
    // Output to a pipe or file is buffered, so without the flush a waiting script might not see
    // the addresses while the event loop runs.
    std::fflush(stdout);
    if (parser.isSet(ports) && !server.writePortsFile(parser.value(ports))) {
        std::fprintf(stderr, "devserver: cannot write the ports file\n");
        return 1;
    }
    return app.exec();
}
