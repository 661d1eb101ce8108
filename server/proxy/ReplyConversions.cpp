/*
 * Converts between the service's wire types, whose texts are wide strings, and the client's
 * records. Log and progress records come in; push job status goes out. A log record's message is
 * markup. It is read by LogRecord's plain one-pass reader when it can be, else through a DOM once
 * its size is within bounds, and then turned into text by the localize manager.
 */
#include "ReplyConversions.h"

#include "LocalizeManager.h"
#include "LogRecord.h"
#include "PushJobInfo.h"
#include "ServerTime.h"
#include "WideText.h"

#include <QDomDocument>
#include <QDomElement>

#include <ombrelH.h>

namespace ReplyConversions {

std::vector<std::wstring> toWide(const QStringList &texts)
{
    std::vector<std::wstring> wide;
    // Reserved once, since the size is known up front.
    wide.reserve(static_cast<size_t>(texts.size()));
    for (const QString &text : texts)
        wide.push_back(WideText::fromQString(text));
    return wide;
}

LogMessage toLogMessage(const ombrel::LoggedRecord &record, int connectionId)
{
    LogMessage message;
    message.recordId = record.recId;
    message.connectionId = connectionId;
    // ServerTime::parse accepts only the 24-character UTC form; any other stamp leaves an invalid
    // QDateTime.
    message.timeStamp = ServerTime::parse(WideText::toQString(record.timeStamp));
    message.module = WideText::toQString(record.module);
    message.server = WideText::toQString(record.serverName);
    message.flow = WideText::toQString(record.flowName);
    message.job = WideText::toQString(record.jobName);
    // The stored message is the localized text, not the markup the server sent.
    message.message = logRecordText(WideText::toQString(record.message));
    message.type = WideText::toQString(record.type);
    return message;
}

QString logRecordText(const QString &xml)
{
    // Nearly every record has the plain shape, read in one pass; the rest
    // go through the bounded DOM.
    LogRecord record;
    if (!record.readPlain(xml)) {
        // Markup beyond LogRecord's bounds never reaches the DOM; the record shows the unreadable
        // placeholder text instead.
        if (!LogRecord::withinBounds(xml))
            return LogRecord::unreadableText();
        QDomDocument document;
        // Markup that is not well-formed gives a null string.
        if (!document.setContent(xml))
            return QString();
        record.restoreFromDomElement(document.documentElement());
    }
    const QString text = Tamsor::LocalizeManager::instance()->getMessage(record, QStringLiteral("Logging"));
    // Well-formed but empty stays apart from not well-formed (null).
    return text.isNull() ? QString(QLatin1String("")) : text;
}

ProgressData toProgressData(const ombrel::ProgressRecord &record)
{
    ProgressData data;
    data.fullUserName = WideText::toQString(record.fullUserName);
    data.jobName = WideText::toQString(record.jobName);
    data.serverName = WideText::toQString(record.serverName);
    data.flowName = WideText::toQString(record.flowName);
    data.submitPoint = WideText::toQString(record.submitPoint);
    // Kept as the server's text; unlike the log time stamp, it is not parsed.
    data.submittedTime = WideText::toQString(record.submittedTime);
    data.state = WideText::toQString(record.state);
    data.enteredState = WideText::toQString(record.enteredState);
    data.onHold = WideText::toQString(record.onHold);
    data.checkpoint = WideText::toQString(record.checkpoint);
    return data;
}

ombrel::PushJobStatus toPushJobStatus(const PushJobInfo &info)
{
    ombrel::PushJobStatus status;
    status.connectionIds = toWide(info.connectionIds);
    // Each required field becomes one wire entry, appended in the list's order.
    for (const MetadataToFill &field : info.requiredMetadata) {
        ombrel::MetadataToFillClass wire;
        wire.mtfLabel = WideText::fromQString(field.label);
        wire.mtfDescription = WideText::fromQString(field.description);
        wire.mtfDataType = WideText::fromQString(field.dataType);
        wire.mtfDataFormat = WideText::fromQString(field.dataFormat);
        wire.mtfValueIsRequired = field.valueIsRequired;
        wire.mtfRememberLastValue = field.rememberLastValue;
        wire.mtfValue = WideText::fromQString(field.value);
        status.jobRequiredMetadata.push_back(wire);
    }
    status.jobName = WideText::fromQString(info.jobName);
    return status;
}

} // namespace ReplyConversions
