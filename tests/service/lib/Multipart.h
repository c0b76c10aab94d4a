#pragma once

#include <QByteArray>
#include <QString>

namespace tsy::testservice
{

// The one file part of an upload body.
struct UploadPart {
    QString fileName;
    QByteArray mimeType;
    QByteArray bytes;
};

// Reads an upload body that must be framed exactly like this (CR LF written
// out, B the boundary from the Content-Type header):
//   CR LF "--" B CR LF
//   "Content-Disposition: form-data; name=\"file\"; filename=\"" NAME "\"" CR LF
//   "Content-Type: " MIME CR LF CR LF
//   FILE BYTES
//   CR LF "--" B "--" CR LF
// contentType is the request's Content-Type value, which must be exactly
// "multipart/form-data; boundary=" B. Returns false with a reason on any
// difference.
bool parseUpload(const QByteArray &contentType, const QByteArray &body, UploadPart &part, QString *reason);

} // namespace tsy::testservice
