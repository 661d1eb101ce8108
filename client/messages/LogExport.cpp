/*
 * Writes log messages to an XML file through ExportFile. write with a path opens the ExportFile
 * and hands it to write with a device, which runs writeMessages into the file's device and then
 * commits, or discards when writing was cancelled. Each message becomes one element with its
 * fields as attributes and its text as content, plus localized type and module attributes where
 * translation changes them.
 */
#include "LogExport.h"

#include "ExportFile.h"
#include "LocalizeManager.h"
#include "MessageModel.h"
#include "MessageNames.h"
#include "XmlText.h"

#include <QHash>
#include <QXmlStreamWriter>

namespace Client {

namespace LogExport {

namespace {

constexpr int kIndent = 4;

// An attribute whose safe text is empty is left out entirely, so readers must take a missing
// attribute as empty.
void writeAttribute(QXmlStreamWriter &xml, const QString &name, const QString &value)
{
    const QString text = Tamsor::xmlSafeText(value);
    if (!text.isEmpty())
        xml.writeAttribute(name, text);
}

// Types and modules repeat on every row; each is translated once.
class Translations
{
public:
    QString type(const QString &type)
    {
        return lookup(m_types, type, [](const QString &text, const QString &context) {
            return Tamsor::LocalizeManager::instance()->translateType(text, context);
        });
    }
    QString module(const QString &module)
    {
        return lookup(m_modules, module, [](const QString &text, const QString &context) {
            return Tamsor::LocalizeManager::instance()->translateModule(text, context);
        });
    }

private:
    template <typename Translate>
    QString lookup(QHash<QString, QString> &cache, const QString &text, Translate translate)
    {
        // Each distinct text is translated once per export, under the logging context; later rows
        // reuse the cached result.
        auto it = cache.constFind(text);
        if (it == cache.cend())
            it = cache.insert(text, translate(text, MessageNames::loggingContext()));
        return it.value();
    }

    QHash<QString, QString> m_types;
    QHash<QString, QString> m_modules;
};

bool writeMessages(QXmlStreamWriter &xml, const QList<LogMessage> &messages, const std::atomic<bool> *cancel)
{
    Translations translations;
    // Formatting would open the file with an empty line.
    xml.writeStartElement(MessageNames::exportRootElement());
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(kIndent);
    for (const LogMessage &message : messages) {
        // Checked before each message, so a cancel stops the export within one row.
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        xml.writeStartElement(MessageNames::exportMessageElement());
        writeAttribute(xml, QStringLiteral("time"), MessageModel::timeText(message.timeStamp));
        writeAttribute(xml, QStringLiteral("type"), message.type);
        writeAttribute(xml, QStringLiteral("module"), message.module);
        writeAttribute(xml, QStringLiteral("server"), message.server);
        writeAttribute(xml, QStringLiteral("flow"), message.flow);
        writeAttribute(xml, QStringLiteral("file"), message.job);
        // Localized attributes appear only when translation changed the text, so an untranslated
        // type adds nothing.
        const QString type = translations.type(message.type);
        if (type != message.type)
            writeAttribute(xml, QStringLiteral("localized-type"), type);
        const QString module = translations.module(message.module);
        if (module != message.module)
            writeAttribute(xml, QStringLiteral("localized-module"), module);
        xml.writeCharacters(Tamsor::xmlSafeText(message.message));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    // A final newline after the root element ends the file.
    xml.writeCharacters(QStringLiteral("\n"));
    return true;
}

} // namespace

QString fileNameFor(const QString &chosen)
{
    // The check is case sensitive: a name ending in the suffix in other letter case gets the
    // suffix appended again.
    if (chosen.endsWith(MessageNames::exportSuffix(), Qt::CaseSensitive))
        return chosen;
    return chosen + MessageNames::exportSuffix();
}

bool write(const QList<LogMessage> &messages, const QString &path, QString *error)
{
    ExportFile file(path);
    // A failed open leaves the target untouched; its reason goes to *error when a pointer is
    // given.
    if (!file.open()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Passes no cancel flag, so this export always runs to the end.
    return write(messages, file, error);
}

bool write(
    const QList<LogMessage> &messages, ExportFile &file, QString *error, const std::atomic<bool> *cancel)
{
    QXmlStreamWriter xml(file.device());
    if (!writeMessages(xml, messages, cancel)) {
        // A cancel returns false with *error left as it was; discard keeps the target's earlier
        // content.
        file.discard();
        return false;
    }
    // A failed write shows in the file, which commit() finds.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace LogExport

} // namespace Client
