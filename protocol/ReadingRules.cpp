#include "ReadingRules.h"

#include <cstring>

namespace {

template <typename T, typename Read> T *readOrZero(struct soap *soap, T *value, Read read)
{
    T *const given = value;
    T *read_ = read();
    // The toolkit has consumed the element when it finds it empty.
    if (!read_ && given && soap->error == SOAP_EMPTY && !(soap->mode & SOAP_XML_STRICT)) {
        *given = 0;
        soap->error = SOAP_OK;
        return given;
    }
    return read_;
}

// The toolkit's tag matching, which may leave a code behind.
bool matches(struct soap *soap, const char *tag, const char *expected)
{
    const int error = soap->error;
    const bool match = soap_match_tag(soap, tag, expected) == SOAP_OK;
    soap->error = error;
    return match;
}

// The peeked element is `tag` by its local name, its prefix bound to any
// namespace but the envelope's.
bool byLocalName(struct soap *soap, const char *tag)
{
    if (!tag || !*tag || *tag == '-' || std::strchr(tag, ':'))
        return false;
    const char *colon = std::strchr(soap->tag, ':');
    return colon && std::strcmp(colon + 1, tag) == 0 && !matches(soap, soap->tag, "SOAP-ENV:");
}

// What the parser took as a multi-reference on the peeked element, whatever
// the attribute's spelling: it keeps a SOAP 1.2 ref as "#ref" and a SOAP 1.1
// href as it stands. An id is dropped: nothing can refer to it, and the
// toolkit would tie the value to where it was read (a sequence item to a
// slot filled at the end of the reply, when a record read on its own is
// gone).
bool refuseReference(struct soap *soap)
{
    *soap->id = '\0';
    if (*soap->href != '#')
        return false;
    soap->error = SOAP_HREF;
    return true;
}

} // namespace

bool vornex_child(struct soap *soap, const char *&tag)
{
    if (soap_peek_element(soap)) {
        // As the toolkit's reader would: "-" stands for no element.
        return soap->error == SOAP_NO_TAG && tag && *tag == '-';
    }
    if (byLocalName(soap, tag))
        tag = nullptr;
    else if (!matches(soap, soap->tag, tag))
        return true; // the reader tells its tag mismatch
    return !refuseReference(soap);
}

int vornex_element_begin_in(struct soap *soap, const char *tag, int nillable, const char *type)
{
    if (!vornex_child(soap, tag))
        return soap->error;
    return soap_element_begin_in(soap, tag, nillable, type);
}

void vornex_update_pointers(struct soap *soap, const char *dst, const char *src, size_t len)
{
    // The toolkit leaves the table alone in a reply read as a tree.
    const soap_mode imode = soap->imode;
    soap->imode |= SOAP_XML_TREE;
    soap_update_pointers(soap, dst, src, len);
    soap->imode = imode;
}

int *vornex_inint(struct soap *soap, const char *tag, int *value, const char *type, int typeId)
{
    if (!vornex_child(soap, tag))
        return nullptr;
    return readOrZero(soap, value, [&] { return soap_inint(soap, tag, value, type, typeId); });
}

LONG64 *vornex_inLONG64(struct soap *soap, const char *tag, LONG64 *value, const char *type, int typeId)
{
    if (!vornex_child(soap, tag))
        return nullptr;
    return readOrZero(soap, value, [&] { return soap_inLONG64(soap, tag, value, type, typeId); });
}

int vornex_s2bool(
    struct soap *soap, const char *text, bool *value, int (*convert)(struct soap *, const char *, bool *))
{
    if (text && !*text && !(soap->mode & SOAP_XML_STRICT)) {
        *value = false;
        return SOAP_OK;
    }
    return convert(soap, text, value);
}

int vornex_recv_fault(struct soap *soap, int check)
{
    const int code = soap_recv_fault(soap, check);
    if (code != SOAP_FAULT)
        return code;
    // The toolkit has already written the code with the prefix of its own
    // namespace table, where the envelope's namespace is "SOAP-ENV".
    const char **read = soap_faultcode(soap);
    const char *text = read && *read ? *read : "";
    const auto is = [text](const char *name) { return std::strcmp(text, name) == 0; };
    if (is("SOAP-ENV:Server") || is("SOAP-ENV:Receiver"))
        soap->error = SOAP_SVR_FAULT;
    else if (is("SOAP-ENV:Client") || is("SOAP-ENV:Sender"))
        soap->error = SOAP_CLI_FAULT;
    else if (is("SOAP-ENV:MustUnderstand"))
        soap->error = SOAP_MUSTUNDERSTAND;
    else if (is("SOAP-ENV:VersionMismatch"))
        soap->error = SOAP_VERSIONMISMATCH;
    return soap->error;
}
