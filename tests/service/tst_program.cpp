// The program tsy-test-service, driven from outside: curl and Qt's WebSocket
// client talk to it, and it listens on loopback only.
#include "SyncJson.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QWebSocket>

// Each slot runs the service program as a child process and talks to it over HTTPS and WSS. The
// fields below hold what one run printed, so that every helper reaches the same instance.
class TestProgram : public QObject
{
    Q_OBJECT

    QTemporaryDir data;
    QProcess program;
    // Set by startProgram from the program's own announcement lines, and empty until that line has
    // been seen.
    QString url;
    QString caFile;
    QByteArray output; // the program's standard output so far

    bool startProgram()
    {
        // Cleared first so that a restart waits for the new run's lines and does not match lines
        // of the previous run that are still in output.
        output.clear();
        url.clear();
        caFile.clear();
        program.setProgram(QStringLiteral(TSY_TEST_SERVICE_PROGRAM));
        // The data folder is the temporary directory, which outlives a restart within the slot, so
        // a second run finds the first run's files.
        program.setArguments({QStringLiteral("--data"), data.path()});
        program.start();
        if (!program.waitForStarted(5000))
            return false;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && (url.isEmpty() || caFile.isEmpty())) {
            program.waitForReadyRead(100);
            output += program.readAllStandardOutput();
            const auto url_ =
                QRegularExpression(QStringLiteral("TSY_SERVICE_URL=(\\S+)\\n")).match(QString::fromUtf8(output));
            const auto ca =
                QRegularExpression(QStringLiteral("TSY_CA_FILE=(\\S+)\\n")).match(QString::fromUtf8(output));
            if (url_.hasMatch())
                url = url_.captured(1);
            if (ca.hasMatch())
                caFile = ca.captured(1);
        }
        // False if either line never came, which the caller turns into a failed QVERIFY.
        return !url.isEmpty() && !caFile.isEmpty();
    }

    void stopProgram()
    {
        // terminate asks the process to stop rather than killing it, and the checks below require
        // it to shut down by itself with exit code 0.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // Runs the curl program; returns its standard output (the body).
    QByteArray curl(const QStringList &arguments)
    {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
                   QStringList{QStringLiteral("-sS"), QStringLiteral("--cacert"), caFile} + arguments);
        // On timeout or a non-zero curl exit the result is curl's error text, which is not JSON,
        // so curlJson then yields an empty object.
        if (!curl.waitForFinished(10000) || curl.exitCode() != 0)
            return "curl failed: " + curl.readAllStandardError();
        return curl.readAllStandardOutput();
    }

    QJsonObject curlJson(const QString &path, const QByteArray &body, const QString &token = {})
    {
        // --data-binary sends the body bytes unchanged, and its presence makes curl use POST.
        QStringList args{url + path, QStringLiteral("--data-binary"), QString::fromUtf8(body)};
        if (!token.isEmpty())
            args << QStringLiteral("-H") << QStringLiteral("Authorization: Bearer ") + token;
        // A body that does not parse as a JSON object yields an empty QJsonObject.
        return QJsonDocument::fromJson(curl(args)).object();
    }

    qint64 mailedCode(const QString &email)
    {
        // The address is escaped so that characters such as '.' match only themselves.
        const QRegularExpression line(
            QStringLiteral("verification code for %1: (\\d+)").arg(QRegularExpression::escape(email)));
        QDeadlineTimer deadline(5000);
        // Reads before each check, so a code already printed is found at once, and otherwise waits
        // up to 5 s and returns -1. The whole output is searched, so the first code printed for
        // this address wins.
        for (;;) {
            output += program.readAllStandardOutput();
            const auto match = line.match(QString::fromUtf8(output));
            if (match.hasMatch())
                return match.captured(1).toLongLong();
            if (deadline.hasExpired())
                return -1;
            program.waitForReadyRead(100);
        }
    }

  private Q_SLOTS:
    void initTestCase() { QVERIFY(data.isValid()); }

    void servesCurlAndWebSocketsAndKeepsState()
    {
        QVERIFY(startProgram());
        QVERIFY(url.startsWith(QLatin1String("https://127.0.0.1:")));
        // The CA file sits in the folder passed with --data, and that is what lets the restart
        // below find the same one.
        QCOMPARE(caFile, QDir(data.path()).filePath(QStringLiteral("ca.pem")));

        // Sign up through curl, with the code the program "mails" to its output.
        QCOMPARE(curlJson(QStringLiteral("/auth/email/pre-signin"), R"({"email":"p@example.com"})")
                     .value("action")
                     .toString(),
                 QStringLiteral("signup"));
        // The program prints the code it would mail to standard output, and mailedCode looks for
        // it there.
        const qint64 code = mailedCode(QStringLiteral("p@example.com"));
        QVERIFY(code >= 0);
        const QString tokenA =
            curlJson(QStringLiteral("/auth/email/set-password"),
                     QStringLiteral(R"({"email":"p@example.com","pass":"pw","code":%1})").arg(code).toUtf8())
                .value("access_token")
                .toString();
        QVERIFY(!tokenA.isEmpty());
        // A second sign-in to the same account opens a second session, so tokenA and tokenB act as
        // two separate clients.
        const QString tokenB =
            curlJson(QStringLiteral("/auth/email/signin"), R"({"email":"p@example.com","pass":"pw"})")
                .value("access_token")
                .toString();
        QVERIFY(!tokenB.isEmpty());

        // A WebSocket client of another make gets "sync_notes" when the other
        // session changes a note.
        QWebSocket ws(QStringLiteral("wss://127.0.0.1"));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(caFile);
        ws.setSslConfiguration(tls);
        // The gateway address is the service URL with https: turned into wss:, plus /api/gw, and
        // the socket is authenticated with tokenA.
        QNetworkRequest request(
            QUrl(QString(url).replace(QLatin1String("https:"), QLatin1String("wss:")) + QStringLiteral("/api/gw")));
        request.setRawHeader("Authorization", "Bearer " + tokenA.toUtf8());
        QSignalSpy connected(&ws, &QWebSocket::connected);
        QSignalSpy texts(&ws, &QWebSocket::textMessageReceived);
        ws.open(request);
        QVERIFY(connected.wait(5000));
        // The note is written through tokenB's session, so a message on tokenA's socket can only
        // come from the service telling the other session.
        const QJsonObject body = syncRequestJson(0, {}, {syncNoteJson(QStringLiteral("x_0123456789"))});
        QVERIFY(curlJson(QStringLiteral("/api/sync_notes"), QJsonDocument(body).toJson(), tokenB)
                    .value("ts_sync")
                    .toInteger() > 0);
        QVERIFY(texts.wait(5000));
        QCOMPARE(texts.first().first().toString(), QStringLiteral("sync_notes"));
        ws.close();

        // It listens on 127.0.0.1 and nowhere else.
        const QString port = url.section(QLatin1Char(':'), -1);
        // /proc/net/tcp writes ports as four upper-case hex digits; port 8443, for example,
        // becomes 20FB.
        const QString hexPort = QStringLiteral("%1").arg(port.toUInt(), 4, 16, QLatin1Char('0')).toUpper();
        QStringList listening;
        for (const QString &table : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
            QFile f(table);
            QVERIFY(f.open(QIODevice::ReadOnly));
            for (const QByteArray &line : f.readAll().split('\n')) {
                const QList<QByteArray> fields = line.simplified().split(' ');
                // Field 1 is local address:port and field 3 is the socket state, where 0A is the
                // listening state. Listeners on this port are collected from both the IPv4 and the
                // IPv6 table.
                if (fields.size() > 3 && fields.at(3) == "0A" && fields.at(1).endsWith(":" + hexPort.toLatin1()))
                    listening.append(QString::fromLatin1(fields.at(1)));
            }
        }
        // Exactly one listener is allowed, with the loopback address in the kernel's hex form, so
        // there is none on any other address and none on IPv6.
        QCOMPARE(listening, QStringList{QStringLiteral("0100007F:") + hexPort});

        // Stopped and started again on the same data: same CA, same sessions and notes.
        const QByteArray ca = [&] {
            QFile f(caFile);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        stopProgram();
        // 0x0077 covers the group and other bits of QFile::Permissions, so the saved state must
        // grant nothing to anyone but its owner.
        QCOMPARE(QFile::permissions(QDir(data.path()).filePath(QStringLiteral("state.json"))) & 0x0077, 0);
        QVERIFY(startProgram());
        QFile again(caFile);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), ca);
        // tokenA was issued before the restart and is still accepted, and a sync from timestamp 0
        // returns the one note written earlier.
        const QJsonObject answer =
            curlJson(QStringLiteral("/api/sync_notes"), QJsonDocument(syncRequestJson(0)).toJson(), tokenA);
        QCOMPARE(answer.value("notes_updated").toArray().size(), 1);

        // The request log names the sign-out but not the token.
        curl({url + QStringLiteral("/auth/signout?token=") + tokenB});
        stopProgram();
        const QByteArray log = program.readAllStandardError();
        QVERIFY(log.contains("GET /auth/signout?token=*** -> 200"));
        QVERIFY(!log.contains(tokenB.toUtf8()));
    }
};

TSY_TEST_MAIN(TestProgram)
#include "tst_program.moc"
