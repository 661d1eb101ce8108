/*
 * Reads and writes server log records and fills in their placeholders. withinBounds checks size
 * and nesting in one streaming pass, before any DOM is built. readPlain decodes the common shape
 * without a DOM and refuses anything else, leaving restoreFromDomElement to decide, and both give
 * the same text and arguments. saveToDomElement writes the Text-and-Arg shape, and substitute
 * turns a record's text and arguments into the message to show.
 */
#include "LogRecord.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QXmlStreamReader>

const QString LogRecord::TextTag = QStringLiteral("Text");
const QString LogRecord::ArgTag = QStringLiteral("Arg");
const QString LogRecord::RootTag = QStringLiteral("LogRecord");

LogRecord::LogRecord(const QString &text, const QStringList &arguments)
    : m_text(text)
    , m_arguments(arguments)
{ }

// Each UTF-16 unit needs at least one UTF-8 byte, so a string longer than kMaxBytes units fails
// without being encoded. Depth counts open elements; a syntax error also ends the loop, since the
// reader then reports atEnd.
bool LogRecord::withinBounds(const QString &xml)
{
    if (xml.size() > kMaxBytes || xml.toUtf8().size() > kMaxBytes)
        return false;
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > kMaxDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

QString LogRecord::unreadableText()
{
    return QCoreApplication::translate("LogRecord", "(unreadable log record)");
}

namespace {

// Only ASCII letters and underscore; a name with any other character makes readPlain refuse,
// leaving the record to the DOM.
bool isNameStart(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isNameChar(char16_t c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// Markup with no attributes, spaces, comments, sections or character
// references, and no text of spaces alone; whatever it does not know ends
// the pass.
class PlainReader
{
public:
    explicit PlainReader(QStringView xml)
        : m_at(xml.utf16())
        , m_end(xml.utf16() + xml.size())
    { }

    bool atEnd() const { return m_at == m_end; }
    bool atTag() const { return m_at != m_end && *m_at == u'<'; }
    bool atEndTag() const { return m_end - m_at >= 2 && m_at[0] == u'<' && m_at[1] == u'/'; }

    // "<name>"
    bool startTag(QStringView *name)
    {
        // Fails at an end tag, so it also serves as a test for a further child; a space or an
        // attribute before '>' fails too.
        if (!atTag() || atEndTag())
            return false;
        ++m_at;
        return readName(name) && take(u'>');
    }

    // "</name>"
    bool endTag(QStringView name)
    {
        QStringView read;
        if (!atEndTag())
            return false;
        m_at += 2;
        // The name must match the element that is open; a mismatch is a plain refusal, not a
        // reported error.
        return readName(&read) && read == name && take(u'>');
    }

    // Character data up to the next tag, the five named references decoded.
    bool text(QString *out)
    {
        const char16_t *begin = m_at;
        const char16_t *start = m_at;
        bool spacesAlone = true;
        while (m_at != m_end && *m_at != u'<') {
            const char16_t c = *m_at;
            if (c == u'&') {
                out->append(QStringView(start, m_at));
                if (!reference(out))
                    return false;
                start = m_at;
                spacesAlone = false;
                continue;
            }
            if (c != u' ' && c != u'\t' && c != u'\n')
                spacesAlone = false;
            // Line ends a parser would normalise, characters XML forbids,
            // surrogates and "]]>" are left to the full parser.
            if ((c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE)
                return false;
            // The two ']' must lie in the raw run since the last reference, so the look-back never
            // reaches into a tag. Example: "a]]>b" fails at '>'.
            if (c == u'>' && m_at - start >= 2 && m_at[-1] == u']' && m_at[-2] == u']')
                return false;
            ++m_at;
        }
        // The DOM drops a text of spaces alone; it decides those.
        if (spacesAlone && m_at != begin)
            return false;
        out->append(QStringView(start, m_at));
        return true;
    }

private:
    bool take(char16_t c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool readName(QStringView *name)
    {
        const char16_t *start = m_at;
        if (m_at == m_end || !isNameStart(*m_at))
            return false;
        while (m_at != m_end && isNameChar(*m_at))
            ++m_at;
        *name = QStringView(start, m_at);
        return true;
    }

    // Only the five predefined entities are decoded; a numeric or unknown reference, or a bare
    // '&', fails so that the DOM decides.
    bool reference(QString *out)
    {
        static const struct
        {
            const char16_t *name;
            char16_t c;
        } names[] = { { u"&lt;", u'<' }, { u"&gt;", u'>' }, { u"&amp;", u'&' }, { u"&quot;", u'"' },
            { u"&apos;", u'\'' } };
        const QStringView rest(m_at, m_end);
        for (const auto &entry : names) {
            const QStringView name(entry.name);
            if (rest.startsWith(name)) {
                out->append(QChar(entry.c));
                m_at += name.size();
                return true;
            }
        }
        return false;
    }

    const char16_t *m_at;
    const char16_t *m_end;
};

// The UTF-8 size, or more than the limit once it is clear.
qsizetype utf8Size(QStringView xml)
{
    qsizetype size = 0;
    for (const QChar ch : xml) {
        const char16_t c = ch.unicode();
        size += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (size > LogRecord::kMaxBytes)
            break;
    }
    return size;
}

} // namespace

// Clears the record first, so every refusal leaves it empty. The exact UTF-8 count is needed only
// when three bytes per unit could exceed kMaxBytes: a string of 20,000 units is at most 60,000
// bytes and is not counted.
bool LogRecord::readPlain(QStringView xml)
{
    m_text.clear();
    m_arguments.clear();
    if (xml.size() > kMaxBytes || (xml.size() * 3 > kMaxBytes && utf8Size(xml) > kMaxBytes))
        return false;
    PlainReader reader(xml);
    QStringView root;
    if (!reader.startTag(&root))
        return false;
    QString text;
    QStringList arguments;
    if (!reader.atTag()) {
        // The element's text is the message.
        if (!reader.text(&text) || !reader.endTag(root) || !reader.atEnd())
            return false;
        m_text = text;
        return true;
    }
    bool haveText = false;
    // Reads children until the root's end tag, with Text and Arg in any order, as on the DOM road.
    // A second Text or any other element is refused.
    while (!reader.atEndTag()) {
        QStringView name;
        QString value;
        if (!reader.startTag(&name) || !reader.text(&value) || !reader.endTag(name))
            return false;
        if (name == TextTag && !haveText) {
            haveText = true;
            text = value;
        } else if (name == ArgTag) {
            arguments.append(value);
        } else {
            return false;
        }
    }
    // An empty root such as "<LogRecord></LogRecord>" arrives here without Text and is refused.
    if (!haveText || !reader.endTag(root) || !reader.atEnd())
        return false;
    m_text = text;
    m_arguments = arguments;
    return true;
}

// Without a Text child, the message is all text under the element and any Arg children are
// ignored. With one, the first Text is the message and each Arg child, in order, is an argument.
bool LogRecord::restoreFromDomElement(const QDomElement &element)
{
    m_text.clear();
    m_arguments.clear();
    if (element.isNull())
        return false;
    const QDomElement text = element.firstChildElement(TextTag);
    if (text.isNull()) {
        m_text = element.text();
        return true;
    }
    m_text = text.text();
    for (QDomElement arg = element.firstChildElement(ArgTag); !arg.isNull();
         arg = arg.nextSiblingElement(ArgTag))
        m_arguments.append(arg.text());
    return true;
}

// Always writes a Text child, even for an empty message, followed by one Arg per argument in
// order.
QDomElement LogRecord::saveToDomElement(QDomDocument &document) const
{
    QDomElement root = document.createElement(RootTag);
    QDomElement text = document.createElement(TextTag);
    text.appendChild(document.createTextNode(m_text));
    root.appendChild(text);
    for (const QString &argument : m_arguments) {
        QDomElement arg = document.createElement(ArgTag);
        arg.appendChild(document.createTextNode(argument));
        root.appendChild(arg);
    }
    return root;
}

// Takes one or two digits after '%'; a number that has no argument keeps the '%' and its digits as
// text. Example with the single argument "x": "%1!" gives "x!", while "%10" reads 10, finds no
// tenth argument and stays "%10" instead of becoming "x0"; "%0" stays as it is too.
QString LogRecord::substitute(const QString &text, const QStringList &arguments)
{
    QString out = QStringLiteral(""); // never null: a null message means "did not parse"
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('%') || i + 1 >= text.size() || !text.at(i + 1).isDigit()) {
            out.append(c);
            continue;
        }
        int digits = 1;
        if (i + 2 < text.size() && text.at(i + 2).isDigit())
            digits = 2;
        const int n = QStringView(text).mid(i + 1, digits).toInt();
        if (n >= 1 && n <= arguments.size()) {
            out.append(arguments.at(n - 1));
            i += digits;
        } else {
            out.append(c);
        }
    }
    return out;
}
