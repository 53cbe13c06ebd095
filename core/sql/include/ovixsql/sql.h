#pragma once
// The database layer's module entries, the database device and the statement entry points.
//
// A device is created through CreateInstance, given a database kind by Open ("sqlite"; the
// remote proxy kind "proxy" is not available in this build) and opened by Connect. Statements
// then run through the free functions below, on the calling thread under the database's
// recursive lock: at once, collected in the calling thread's static transaction, or in a
// named transaction. Results are stored (every row at once) or row by row; a row-by-row
// result keeps the database locked until it is freed, so it is read and released on the
// thread that opened it.
//
// Outside text reaches a statement only as a value bound to a Query ("?" parameters) or
// through the quote-doubling appenders; see query.h.
//
// Result codes: 0 success; 1 failed; 2 not available; 3 bad argument; 4 missing out pointer;
// 9 no database; 13 not open or not ready; 14 the database reports a problem. Statement
// outcomes are booleans; on failure the database's last error (a SQLite result code and its
// message) is copied into the optional out-parameters.

#include <cstdint>
#include <functional>
#include <vector>

#include "ovixsql/cipher.h"
#include "ovixsql/query.h"
#include "ovixsql/result.h"
#include "oxalib/interfaces.h"

namespace ovix::sql {

namespace result {
inline constexpr std::uint32_t ok = 0;
inline constexpr std::uint32_t failed = 1;
inline constexpr std::uint32_t not_available = 2;
inline constexpr std::uint32_t bad_argument = 3;
inline constexpr std::uint32_t missing_out = 4;
inline constexpr std::uint32_t no_database = 9;
inline constexpr std::uint32_t not_ready = 13;
inline constexpr std::uint32_t database_problem = 14;
}  // namespace result

inline constexpr std::uint32_t kModuleId = 0x7c49e3f3;
inline constexpr std::uint32_t kClassDevice = 0x6884ff9f;
inline constexpr std::uint32_t kClassNotAvailable = 0xd0d45dad;

// The start record (48 bytes).
struct SModuleParams {
    std::uint64_t reserved;
    // Folder for SQLite's temporary files; used only when it names an existing directory
    // (the module keeps its own copy).
    const char* temp_folder;
    // Receives the module's log lines (level 0 information, 1 warning, 2 error) on the thread
    // that logs them.
    void (*log_callback)(std::int32_t level, const char* text, void* user_data);
    void (*error_callback)(std::uint32_t error_id, const char* text);  // kept, not called
    void* reserved_pointer;
    void* log_user_data;
};
static_assert(sizeof(SModuleParams) == 48);

// Stream ciphers of a proxy connection (used by the proxy database only): the first cipher
// deciphers what the server sends, the second enciphers what the client sends. The proxy
// database keeps its own copy of the keys and vectors (wiped when the connection goes).
struct SCipherSetup {
    const char* text;  // copied, not used
    const char* cipher1;
    const std::uint8_t* key1;
    std::uint32_t key1_length;
    const std::uint8_t* vector1;
    std::uint32_t vector1_length;
    const char* cipher2;
    const std::uint8_t* key2;
    std::uint32_t key2_length;
    const std::uint8_t* vector2;
    std::uint32_t vector2_length;
};

// The record of IDevice::Connect (104 bytes). A SQLite database reads only `database` (the
// file path, not empty) and the first two bytes of `text1_or_flags` (writable, create).
struct SConnectParams {
    const char* backend;
    const char* database;
    std::int32_t value;
    std::uint64_t text1_or_flags;
    const char* text2;
    const char* text3;
    const char* text4;
    std::uint16_t port;
    const char* text5;
    const char* server_address;
    const char* server_host;
    const SCipherSetup* ciphers;
    std::int32_t reply_timeout_ms;
    std::int32_t device_timeout;
};
static_assert(sizeof(SConnectParams) == 104);

// Flags of SConnectParams::text1_or_flags for a SQLite database.
inline constexpr std::uint64_t kConnectWritable = 0x01;
inline constexpr std::uint64_t kConnectCreate = 0x0100;

// The database device. Virtual-table order is part of the contract.
class IDevice : public ovix::IRefCounted {
public:
    // "sqlite" (letter case ignored) gives the device a SQLite database; 0, 3 (null name)
    // or 13 (unknown kind, or a kind that cannot be set up, such as "proxy" in this build).
    // Option bit 0: the database never starts a worker thread.
    virtual std::uint32_t Open(const char* type_name, std::uint32_t option_bits) = 0;
    // Kind 0: the database's name (a text); 1: its flag option; 2: its integer option.
    // 0, 3 (bad kind or null name) or 9 (no database).
    virtual std::uint32_t SetOption(std::uint32_t kind, std::uintptr_t value) = 0;
    // 0, 1 (could not open), 3, 9 or 13.
    virtual std::uint32_t Connect(const SConnectParams* params, std::uint32_t size) = 0;
    // Runs queued asynchronous statements on the calling thread when there is no worker.
    virtual std::uint32_t Flush() = 0;
    // 0 well, 13 not connected, 14 the database reports a problem.
    virtual std::uint32_t Ping() = 0;
    virtual bool IsConnected() = 0;
};

// A named transaction: statements collected under a name unique on its database, run as one
// BEGIN ... COMMIT block at commit. Virtual-table order is part of the contract.
class INamedTransaction : public ovix::IRefCounted {
public:
    virtual const char* GetName() = 0;
    virtual std::uint32_t GetPendingCount() = 0;
    // Drops every pending statement; the transaction can no longer be committed.
    virtual void ClearPending() = 0;
};

// ---- module entries (start and stop serialised by the module mutex) -------------------------

// Creates a device (class kDevice, version 1, this module): 0; null out: 4; the remote proxy
// class kClassNotAvailable: 2; requests for the core module are passed on; anything else 3.
std::uint32_t CreateInstance(const ovix::SIdRecord* id, void** out);
// Counted start: 3 for a null record or a size other than 48; otherwise 0.
std::uint32_t Initialize(const SModuleParams* params, std::uint32_t size);
// Counted stop: 0, or 1 when the module was not started.
std::uint32_t Close();
// Per-thread clean-up a thread calls before it ends.
void OnThreadExit();

// ---- statements ----------------------------------------------------------------------------
// `device` is the IDevice made by CreateInstance. "code" and "text" are optional: on failure
// they receive the database's last error.

bool Execute(IDevice* device, const char* text, bool async = false, std::int32_t* code = nullptr,
             CString* error = nullptr);
bool ExecuteQuery(IDevice* device, const Query& query, bool async = false,
                  std::int32_t* code = nullptr, CString* error = nullptr);
// The same; inside a collecting transaction the statement takes the query's
// text and values over (the query is left empty), otherwise the query stays.
bool ExecuteQuery(IDevice* device, Query&& query, bool async = false, std::int32_t* code = nullptr,
                  CString* error = nullptr);

ResultAutoPtrT<IResultStore> Select(IDevice* device, const char* text, std::int32_t* code = nullptr,
                                    CString* error = nullptr);
ResultAutoPtrT<IResultStore> SelectQuery(IDevice* device, const Query& query,
                                         std::int32_t* code = nullptr, CString* error = nullptr);
ResultAutoPtrT<IResultUse> SelectUse(IDevice* device, const char* text,
                                     std::int32_t* code = nullptr, CString* error = nullptr);
ResultAutoPtrT<IResultUse> SelectUseQuery(IDevice* device, const Query& query,
                                          std::int32_t* code = nullptr, CString* error = nullptr);
// Each row's columns read as 64-bit integers, handed to `row` as the statement steps and
// stored nowhere: no text is made of them. A column reads as SQLite reads a value as an
// integer (NULL as 0); `row` runs under the database lock, on the calling thread, and runs
// no statement of another thread. False when the statement or any step failed: `row` may
// have seen some rows by then, so a caller that decides by them keeps them until the end.
using IntegerRow = std::function<void(const std::int64_t* values, std::uint32_t count)>;
bool SelectIntegers(IDevice* device, const Query& query, const IntegerRow& row,
                    std::int32_t* code = nullptr, CString* error = nullptr);
// Row by row, or stored when a row-by-row result is already open on the database.
ResultAutoPtrT<IResult> SelectAuto(IDevice* device, const char* text, std::int32_t* code = nullptr,
                                   CString* error = nullptr);
ResultAutoPtrT<IResult> SelectAutoQuery(IDevice* device, const Query& query,
                                        std::int32_t* code = nullptr, CString* error = nullptr);

// The calling thread's static transaction: statements executed meanwhile are collected and
// run as one block by the outermost End. Begin: 0 opened or nested, 1 refused (an earlier
// transaction failed; it is reset, so the next Begin opens), 3 no device, 9 no database.
// End: 0 still nested or committed, 1 failed (everything rolled back) or none open.
std::uint32_t BeginStaticTransaction(IDevice* device);
std::uint32_t EndStaticTransaction(IDevice* device, bool async = false);
// While the calling thread's static transaction on the device collects: a number no other
// transaction of the process had, the same at every nesting level; 0 while it collects none.
// Statements collected under one number run as one block in the order they were collected.
std::uint64_t StaticTransactionSerial(IDevice* device);
// How many statements and later makers (CollectLater) the calling thread's
// collecting transaction on the device holds; 0 while it collects none. A
// caller that noted it can tell whether anything else was collected since.
std::size_t StaticTransactionCollected(IDevice* device);
// Gives up the calling thread's collecting transaction: its outermost End runs
// none of what was collected, before or after this call, and answers failed,
// as when a statement of it failed. For a caller that finds, while it
// collects, that a read its statements depend on failed. False when no
// transaction collects on the device.
bool AbandonStaticTransaction(IDevice* device);
// Statements decided only when the calling thread's collecting transaction
// runs: its outermost End calls `make` once, on this thread, before BEGIN, and
// the queries `make` adds (each one statement; none is fine) run at the place
// of this call among the collected statements, in their order. `make` runs
// no statement itself. A failing one fails the transaction like any other. False when no
// transaction collects on the device; `make` is then dropped without a call, as it is by a
// transaction that ends without running.
using LaterStatements = std::function<void(std::vector<Query>& out)>;
bool CollectLater(IDevice* device, LaterStatements make);

// Empty holder when the name is already open on the database.
ovix::auto_deref_ptr<INamedTransaction> BeginNamedTransaction(IDevice* device, const char* name,
                                                              bool async = false,
                                                              bool commit_on_release = false);
// 0, or 3 for a null transaction or an empty text.
std::uint32_t ExecuteInTransaction(INamedTransaction* transaction, const char* text);
std::uint32_t ExecuteInTransaction(INamedTransaction* transaction, const Query& query);
// 0 committed, 1 not committed (everything rolled back), 3 null transaction.
std::uint32_t CommitNamedTransaction(INamedTransaction* transaction);

}  // namespace ovix::sql
