// tsy-test-service: the loopback test service as a program, for running the
// application against it by hand. Listens on 127.0.0.1 only.
#include "TestService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using tsy::testservice::TestService;

namespace
{

// Writes the model's state as compact JSON through QSaveFile, so the old file is replaced only
// when commit succeeds, and a failed write leaves it whole. Returns false when the file cannot be
// opened or committed.
bool saveState(TestService &service, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The state holds session tokens: readable by the user only.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(service.model().save()).toJson(QJsonDocument::Compact));
    return file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    // SIGINT and SIGTERM are taken by a thread of their own (below), so that
    // the state is saved before the program ends.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The block is set before QCoreApplication or any thread exists, so every later thread
    // inherits it. The two signals then stay pending until sigwait takes them, instead of ending
    // the process at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tsy-test-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loopback HTTPS and WSS stand-in of the Tessary service, for tests and local runs."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption dataOption(
        QStringLiteral("data"), QStringLiteral("Folder that keeps the CA and the service's state between runs."),
        QStringLiteral("folder"));
    const QCommandLineOption caCertOption(
        QStringLiteral("ca-cert"), QStringLiteral("CA certificate file (made when missing)."), QStringLiteral("file"));
    const QCommandLineOption caKeyOption(
        QStringLiteral("ca-key"), QStringLiteral("CA private key file (made when missing)."), QStringLiteral("file"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not log each request."));
    parser.addOptions({portOption, dataOption, caCertOption, caKeyOption, quietOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // A non-number or a value above 65535 exits with code 2, the same code used below for a wrong
    // mix of options. Port 0 passes and lets the service pick a free port.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "tsy-test-service: bad port %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    TestService::Options options;
    options.port = quint16(port);
    options.logRequests = !parser.isSet(quietOption);
    QString statePath;
    // --data puts the CA files and the state path inside the folder. --ca-cert and --ca-key, read
    // afterwards, override the folder's CA files but leave the state path as it is.
    if (parser.isSet(dataOption)) {
        const QDir data(parser.value(dataOption));
        if (!QDir().mkpath(data.path())) {
            std::fprintf(stderr, "tsy-test-service: cannot create %s\n", qPrintable(data.path()));
            return 1;
        }
        options.caCertFile = data.filePath(QStringLiteral("ca.pem"));
        options.caKeyFile = data.filePath(QStringLiteral("ca-key.pem"));
        statePath = data.filePath(QStringLiteral("state.json"));
    }
    if (parser.isSet(caCertOption))
        options.caCertFile = parser.value(caCertOption);
    if (parser.isSet(caKeyOption))
        options.caKeyFile = parser.value(caKeyOption);
    // Only one CA file being set is refused. When neither is set, the choice is left to
    // TestService.
    if (options.caCertFile.isEmpty() != options.caKeyFile.isEmpty()) {
        std::fprintf(stderr, "tsy-test-service: give both --ca-cert and --ca-key, or neither\n");
        return 2;
    }

    TestService service(options);
    // A state file that is missing or cannot be opened is skipped, so the service starts with an
    // empty model. Text that is not a JSON object loads as an empty object.
    if (!statePath.isEmpty()) {
        QFile state(statePath);
        if (state.open(QIODevice::ReadOnly))
            service.model().load(QJsonDocument::fromJson(state.readAll()).object());
    }
    // Verification codes go to standard output instead of an e-mail.
    service.model().setMailHandler([](const QString &email, qint64 code) {
        // %06lld pads the code to six digits, so 4321 prints as 004321.
        std::printf("verification code for %s: %06lld\n", qPrintable(email), static_cast<long long>(code));
        std::fflush(stdout);
    });
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "tsy-test-service: %s\n", qPrintable(error));
        return 1;
    }
    // These NAME=value lines are printed after start, so a caller can read the actual URL,
    // including the port picked when 0 was given.
    std::printf("TSY_SERVICE_URL=%s\nTSY_CA_FILE=%s\n", qPrintable(service.url()),
                qPrintable(QDir(service.caFile()).absolutePath()));
    std::fflush(stdout);

    // The thread waits on its own copy of the signal set. The queued invokeMethod posts quit to
    // the application's thread, so exec returns there and the state is saved below.
    std::thread signalWaiter([&app, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    signalWaiter.detach();

    const int code = app.exec();
    // The service is stopped before its state is read for saving.
    service.stop();
    // A failed save makes the exit code 1 even when the event loop ended normally.
    if (!statePath.isEmpty() && !saveState(service, statePath)) {
        std::fprintf(stderr, "tsy-test-service: cannot save %s\n", qPrintable(statePath));
        return 1;
    }
    return code;
}
