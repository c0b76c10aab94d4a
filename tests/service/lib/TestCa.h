#pragma once

#include <QByteArray>
#include <QString>

namespace tsy::testservice
{

// A certificate authority made for the tests at run time, and the server
// certificate it issues for 127.0.0.1 and "localhost". Everything is PEM text.
struct TestCa {
    QByteArray caCertPem;
    QByteArray caKeyPem;
    QByteArray serverCertPem;
    QByteArray serverKeyPem;
};

// Makes a fresh CA (EC P-256, valid ten years) and a server certificate signed
// by it. Returns false and sets error when OpenSSL fails.
bool makeTestCa(TestCa &out, QString *error);

// Issues a new server certificate from an existing CA (kept in a data folder
// between runs of the program, so that a client trusting it keeps working).
bool issueServerCertificate(TestCa &ca, QString *error);

} // namespace tsy::testservice
