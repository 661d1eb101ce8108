/*
 * Converts text between QString's UTF-16 and a std::wstring that holds one code point per element.
 * fromQString keeps only the characters XML allows and puts U+FFFD in place of any other.
 * toQString first counts the UTF-16 units it needs, then writes units and surrogate pairs straight
 * into a string of that size.
 */
#include "WideText.h"

#include <QList>

namespace {

constexpr char32_t replacement = 0xFFFD;

bool allowedInXml(char32_t c)
{
    // Control characters other than tab, newline and carriage return fail here, as do surrogates,
    // U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

namespace WideText {

std::wstring fromQString(const QString &text)
{
    static_assert(sizeof(wchar_t) == 4, "wchar_t is expected to hold UCS-4");
    // toUcs4() already turns unpaired surrogates into U+FFFD.
    const QList<uint> codePoints = text.toUcs4();
    std::wstring result;
    result.reserve(codePoints.size());
    for (const uint c : codePoints)
        result.push_back(static_cast<wchar_t>(allowedInXml(c) ? c : replacement));
    return result;
}

QString toQString(const std::wstring &text)
{
    if (text.empty())
        return QString::fromUcs4(nullptr, 0);
    // Straight into the string's own units: every text of every record
    // comes this way.
    qsizetype units = 0;
    // A code point above U+FFFF takes two units: L"a\U0001F601" counts 3.
    for (const wchar_t c : text)
        units += static_cast<char32_t>(c) >= 0x10000 && static_cast<char32_t>(c) <= 0x10FFFF ? 2 : 1;
    QString result(units, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    for (const wchar_t c : text) {
        const auto code = static_cast<char32_t>(c);
        if (code >= 0x10000 && code <= 0x10FFFF) {
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
        } else {
            const bool valid = code <= 0xFFFF && !(code >= 0xD800 && code <= 0xDFFF);
            *out++ = valid ? char16_t(code) : char16_t(replacement);
        }
    }
    return result;
}

} // namespace WideText
