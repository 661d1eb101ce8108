#pragma once

#include <stdsoap2.h>

#include <string>

// How replies are read where servers write them otherwise than our own
// binding does, and what is never read. The build puts these calls into
// the generated code (cmake/FixReaders.cmake, cmake/FixCalls.cmake): every
// element a generated reader, or a reader of the toolkit's that one calls,
// takes up passes through vornex_child() first.

// Before a reader takes up the next element as `tag`:
// - A child is matched by its local name whatever namespace its prefix is
//   bound to (the envelope's own excepted); `tag` is then set to null, so
//   that the toolkit takes the element as it stands.
// - An element it would take that carries an href (SOAP 1.2: a ref) to
//   "#...", a SOAP-encoded multi-reference, which the service never uses,
//   fails the reply with SOAP_HREF before the toolkit can record where the
//   value goes, as a reference resolved later would write into a record
//   that is gone. Its id, which nothing can then refer to, is dropped and
//   the element read as it stands. Any other href (a DIME attachment's, a
//   link) resolves to nothing but an attachment and is left to the reader;
//   an element nobody reads is skipped whatever it carries.
// False, with the error set, when the reader must not run.
bool vornex_child(struct soap *soap, const char *&tag);

// soap_element_begin_in with the rules above.
int vornex_element_begin_in(struct soap *soap, const char *tag, int nillable, const char *type);

// A reader of the toolkit's own (soap_instring, soap_inbyte, ...); its
// arguments are taken as its own parameters are typed (NULL included).
template <typename T> struct VornexAsIs
{
    using Type = T;
};
template <typename R, typename... P>
R *vornex_checked(R *(*read)(struct soap *, const char *, P...), struct soap *soap, const char *tag,
    typename VornexAsIs<P>::Type... args)
{
    return ::vornex_child(soap, tag) ? read(soap, tag, args...) : nullptr;
}

// soap_update_pointers for an item just read into a list, without the
// sweep of the id table for references into it: with the rules above no
// entry of the table can point into anything the readers fill. The
// attachments waiting for their data are still followed.
void vornex_update_pointers(struct soap *soap, const char *dst, const char *src, size_t len);

// Readers of numbers and booleans: outside strict mode an element with no
// content reads as 0 or false, as servers send it for a value they have
// none of; anything else reads as the toolkit reads it.
int *vornex_inint(struct soap *soap, const char *tag, int *value, const char *type, int typeId);
LONG64 *vornex_inLONG64(struct soap *soap, const char *tag, LONG64 *value, const char *type, int typeId);
int vornex_s2bool(
    struct soap *soap, const char *text, bool *value, int (*convert)(struct soap *, const char *, bool *));

// soap_wstring_in, but a character reference is read whole however many
// digits it has: the toolkit's own reader stops after seven characters,
// which splits every reference above U+FFFF (&#x1F601; read as U+1F601
// followed by ";"). Text, CDATA, comments and nested markup read as the
// toolkit reads them, across any read boundary.
wchar_t *vornex_wstring_in(struct soap *soap, int flag, long minlen, long maxlen, const char *pattern);

// The same text read straight into `text`, as far as its first NUL, as a
// copy of what vornex_wstring_in gives would hold; false with the error set.
bool vornex_wstring_read(struct soap *soap, std::wstring &text);

// soap_instring for text (a fault's string), read as above and kept as
// UTF-8: the toolkit keeps one byte of each character, so that any
// character beyond Latin-1, and every non-ASCII one for a reader of UTF-8,
// came out wrong. Names (QNames) read as the toolkit reads them.
char **vornex_instring(struct soap *soap, const char *tag, char **p, const char *type, int typeId, int flag,
    long minlen, long maxlen, const char *pattern);

// soap_recv_fault, with the fault code told by its namespace whatever
// prefix the server gave it ("soap:Server" as "SOAP-ENV:Server"): the
// toolkit compares prefixes as the reply declared them and gives
// SOAP_FAULT for every code of a server that calls the envelope "soap".
int vornex_recv_fault(struct soap *soap, int check);

// A call that failed after its response record was begun leaves the
// record at its defaults, so that no caller sees part of a reply.
template <typename Record> int vornex_failed(struct soap *soap, Record &record, int code)
{
    record.soap_default(soap);
    return code;
}
