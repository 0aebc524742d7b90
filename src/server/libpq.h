#pragma once
// libpq, PostgreSQL's C client, loaded when the first PostgreSQL store opens instead of at every
// start of every program: the game embeds the server and nearly always keeps it on SQLite, and
// libpq brings Kerberos, LDAP and their libraries along, which every headless start, save command
// and simulation would load and relocate for nothing. The server's package depends on libpq5.
#include <libpq-fe.h>

#include <string>

#define DH_LIBPQ_FUNCTIONS(X)                                                                          \
  X(PQclear) X(PQcmdStatus) X(PQconnectdbParams) X(PQconninfoFree) X(PQconninfoParse) X(PQerrorMessage) \
  X(PQexec) X(PQexecParams) X(PQexecPrepared) X(PQfinish) X(PQfreemem) X(PQgetlength) X(PQgetvalue)     \
  X(PQntuples) X(PQprepare) X(PQreset) X(PQresultErrorField) X(PQresultStatus) X(PQsetNoticeProcessor)  \
  X(PQsocket) X(PQstatus)

// The functions the PostgreSQL store calls, by their libpq names.
struct Libpq {
#define DH_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
  DH_LIBPQ_FUNCTIONS(DH_LIBPQ_MEMBER)
#undef DH_LIBPQ_MEMBER
};

// libpq, loaded on the first call (from any thread); nothing, with the reason in `error` (the
// loader's words: a file name, never an address), when it is not installed or lacks a function.
// A failed load is tried again at the next call.
const Libpq* LoadLibpq(std::string& error);
