// The text of a reply's elements, read as the toolkit reads it (its
// soap_get, soap_getutf8 and soap_wstring_in), except that a character
// reference is read whole.
#include "ReadingRules.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace {

// The toolkit's markup tokens, and its mark on a character that came from
// a reference (so that "&lt;" is text, not markup).
constexpr soap_wchar kLt = -2;
constexpr soap_wchar kTt = -3;
constexpr soap_wchar kGt = -4;
constexpr soap_wchar kQt = -5;
constexpr soap_wchar kAp = -6;
constexpr soap_wchar kFromReference = static_cast<soap_wchar>(0x80000000u);
// What the toolkit gives an entity it does not know.
constexpr soap_wchar kUnknown = 127;
constexpr soap_wchar kOutOfRange = 0x110000;
constexpr soap_wchar kReplacement = 0xFFFD;

bool blank(soap_wchar c)
{
    return c + 1 > 0 && c <= 32;
}

bool referenceChar(soap_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '.'
        || c == '-' || c == '_' || c == ':';
}

// After the '&': the reference up to and with its ';', however long.
// Reading stops at a character no reference holds, so a stray '&' does
// not take the markup behind it.
soap_wchar reference(struct soap *soap)
{
    std::string name;
    for (;;) {
        const soap_wchar c = soap_get0(soap);
        if (c == ';') {
            (void)soap_get1(soap);
            break;
        }
        if (c == EOF || !referenceChar(c) || name.size() > 64)
            break;
        name.push_back(char(soap_get1(soap)));
    }
    if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        soap_wchar value = 0;
        for (size_t i = hex ? 2 : 1; i < name.size(); ++i) {
            const char d = name[i];
            int digit = -1;
            if (d >= '0' && d <= '9')
                digit = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                digit = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                digit = d - 'A' + 10;
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + digit;
            if (value >= kOutOfRange)
                return kReplacement;
        }
        // A reference to no character reads as U+FFFD: a NUL would end the
        // text there, half a surrogate pair is no UTF-8.
        return value == 0 || (value >= 0xD800 && value <= 0xDFFF) ? kReplacement : value;
    }
    if (name == "lt")
        return '<';
    if (name == "gt")
        return '>';
    if (name == "amp")
        return '&';
    if (name == "quot")
        return '"';
    if (name == "apos")
        return '\'';
    return kUnknown;
}

// The processing instruction after "<?", up to the character after its
// '?'.
soap_wchar skipInstruction(struct soap *soap)
{
    soap_wchar c;
    while ((c = soap_getchar(soap)) != EOF && c != '?') { }
    return c == EOF ? c : soap_getchar(soap);
}

// The toolkit's soap_get: one character, a markup token, or a reference;
// CDATA, comments and processing instructions are passed through.
soap_wchar get(struct soap *soap)
{
    soap_wchar c = soap->ahead;
    if (c) {
        if (c != EOF)
            soap->ahead = 0;
    } else {
        c = soap_get1(soap);
    }
    while (c != EOF) {
        if (soap->cdata) {
            if (c != ']')
                return c;
            c = soap_get1(soap);
            if (c != ']') {
                soap_revget1(soap);
                return ']';
            }
            if (soap_get0(soap) != '>') {
                soap_unget(soap, ']');
                return ']';
            }
            soap->cdata = 0;
            (void)soap_get1(soap);
            c = soap_get1(soap);
            continue;
        }
        switch (c) {
        case '<':
            do {
                c = soap_get1(soap);
            } while (blank(c));
            if (c == EOF)
                return c;
            if (c == '!' || c == '?' || c == '%') {
                int depth = 1;
                if (c == '!') {
                    c = soap_get1(soap);
                    if (c == '[') {
                        do {
                            c = soap_get1(soap);
                        } while (c != EOF && c != '[');
                        if (c == EOF)
                            return c;
                        soap->cdata = 1;
                        c = soap_get1(soap);
                        continue;
                    }
                    if (c == '-' && (c = soap_get1(soap)) == '-') {
                        do {
                            c = soap_get1(soap);
                            if (c == '-' && (c = soap_get1(soap)) == '-')
                                break;
                        } while (c != EOF);
                    }
                } else if (c == '?') {
                    c = skipInstruction(soap);
                }
                while (c != EOF) {
                    if (c == '<')
                        ++depth;
                    else if (c == '>' && --depth <= 0)
                        break;
                    c = soap_get1(soap);
                }
                if (c == EOF)
                    return c;
                c = soap_get1(soap);
                continue;
            }
            if (c == '/')
                return kTt;
            soap_revget1(soap);
            return kLt;
        case '>':
            return kGt;
        case '"':
            return kQt;
        case '\'':
            return kAp;
        case '&':
            return reference(soap) | kFromReference;
        default:
            return c;
        }
    }
    return c;
}

// The toolkit's soap_getutf8 over get(). A byte from get() that starts a
// UTF-8 sequence has just been read from the buffer: it is given back and
// the toolkit decodes the sequence as it always does. A character given
// back to the context is already decoded.
soap_wchar getUtf8(struct soap *soap)
{
    soap_wchar c = soap->ahead;
    if (c >= 0x80) {
        soap->ahead = 0;
        return c;
    }
    c = get(soap);
    if (c < 0x80 || c > 0xFF || (soap->mode & SOAP_ENC_LATIN))
        return c;
    soap_revget1(soap);
    return soap_getutf8(soap);
}

// Text content up to its end tag, appended to `text`.
bool readText(struct soap *soap, std::wstring &text, long minlen, long maxlen)
{
    if (maxlen < 0 && soap->maxlength > 0)
        maxlen = soap->maxlength;
    int depth = 0; // markup inside the text is kept as text
    soap_wchar c;
    for (;;) {
        c = getUtf8(soap);
        if (c == EOF)
            break;
        switch (c) {
        case kTt:
            if (depth == 0)
                goto end;
            --depth;
            text.push_back(L'<');
            soap_unget(soap, '/');
            break;
        case kLt:
            ++depth;
            text.push_back(L'<');
            break;
        case kGt:
            text.push_back(L'>');
            break;
        case kQt:
            text.push_back(L'"');
            break;
        case kAp:
            text.push_back(L'\'');
            break;
        case '/':
            if (depth > 0) {
                const soap_wchar next = getUtf8(soap);
                if (next == kGt)
                    --depth;
                soap_unget(soap, next);
            }
            text.push_back(L'/');
            break;
        default:
            text.push_back(static_cast<wchar_t>(c & 0x7FFFFFFF));
        }
        if (maxlen >= 0 && text.size() > static_cast<size_t>(maxlen)) {
            soap->error = SOAP_LENGTH;
            return false;
        }
    }
end:
    soap_unget(soap, c);
    if (minlen > 0 && text.size() < static_cast<size_t>(minlen)) {
        soap->error = SOAP_LENGTH;
        return false;
    }
    return true;
}

} // namespace

wchar_t *vornex_wstring_in(struct soap *soap, int flag, long minlen, long maxlen, const char *pattern)
{
    // The binding reads text content only; anything else as the toolkit does.
    if (flag != 1 || pattern)
        return soap_wstring_in(soap, flag, minlen, maxlen, pattern);
    std::wstring text;
    if (!readText(soap, text, minlen, maxlen))
        return nullptr;
    auto *copy = static_cast<wchar_t *>(soap_malloc(soap, (text.size() + 1) * sizeof(wchar_t)));
    if (!copy)
        return nullptr;
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

bool vornex_wstring_read(struct soap *soap, std::wstring &text)
{
    text.clear();
    if (!readText(soap, text, 0, -1))
        return false;
    const size_t end = text.find(L'\0');
    if (end != std::wstring::npos)
        text.resize(end);
    return true;
}

char **vornex_instring(struct soap *soap, const char *tag, char **p, const char *type, int typeId, int flag,
    long minlen, long maxlen, const char *pattern)
{
    if (!vornex_child(soap, tag))
        return nullptr;
    // Names (QNames) as the toolkit reads them.
    if (flag != 1 || pattern)
        return soap_instring(soap, tag, p, type, typeId, flag, minlen, maxlen, pattern);
    // As soap_instring, the text read wide and kept as UTF-8; no reference
    // gets this far (vornex_child).
    if (soap_element_begin_in(soap, tag, 1, nullptr)) {
        if (!tag || *tag != '-' || soap->error != SOAP_NO_TAG)
            return nullptr;
        soap->error = SOAP_OK;
    }
    if (!p && !(p = static_cast<char **>(soap_malloc(soap, sizeof(char *)))))
        return nullptr;
    if (soap->null) {
        *p = nullptr;
    } else if (soap->body) {
        const wchar_t *text = vornex_wstring_in(soap, 1, minlen, maxlen, nullptr);
        *p = text ? const_cast<char *>(soap_wchar2s(soap, text)) : nullptr;
        if (!*p)
            return nullptr;
        if (!**p && tag && *tag == '-') {
            soap->error = SOAP_NO_TAG;
            return nullptr;
        }
    } else if (tag && *tag == '-') {
        soap->error = SOAP_NO_TAG;
        return nullptr;
    } else {
        if (minlen > 0) {
            soap->error = SOAP_LENGTH;
            return nullptr;
        }
        if (!(*p = soap_strdup(soap, "")))
            return nullptr;
    }
    if (soap->body && soap_element_end_in(soap, tag))
        return nullptr;
    return p;
}
