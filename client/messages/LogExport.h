#pragma once

#include "LogMessage.h"

#include <QList>
#include <QString>

#include <atomic>

namespace Client {

class ExportFile;

// The XML file of exported log messages: a "message-list" with one
// "message" per record, indented by 4, written as it is made through an
// ExportFile, so a failed export leaves the target as it was.
namespace LogExport {

// Writes the records in their order; on failure `error` says why.
bool write(const QList<LogMessage> &messages, const QString &path, QString *error = nullptr);

// The same into a file opened for writing, committed at the end: the
// file is opened where the name was chosen, and written in a worker thread.
// A set `cancel` stops it between two messages, dropping what was written.
bool write(const QList<LogMessage> &messages, ExportFile &file, QString *error = nullptr,
    const std::atomic<bool> *cancel = nullptr);

// The name the file is written under: ".xml" is added unless the name
// already ends with it in lower case.
QString fileNameFor(const QString &chosen);

} // namespace LogExport

} // namespace Client
