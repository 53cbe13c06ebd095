// libsmbclient, opened the first time the player uses an SMB share. Linked
// into the program, it brought 84 more libraries (Samba's own, Kerberos,
// LDAP, GnuTLS ...) into every start: each was loaded, and every symbol of
// every library (the graphics driver's among them) was looked up through all
// of them, about 40 ms before any picture, SMB or not. The client's calls
// the shares make are defined here and go to the library's own functions,
// looked up once; without the library each answers as the library does when
// it cannot work (no context, -1 with ENOSYS) and the log says why once.
#include <libsmbclient.h>

#include <cerrno>

#include "services/late_library.h"

namespace {

constexpr char kLibrary[] = "libsmbclient.so.0";

void* SmbLibrary() {
    static void* const handle =
        ovix::mp::util::OpenLibraryAtFirstUse(kLibrary, "SMB", "no SMB share can be used");
    return handle;
}

// The library's function `name` of the type `Fn`, or null.
template <typename Fn>
Fn ResolveSmbCall(const char* name) {
    return reinterpret_cast<Fn>(
        ovix::mp::util::LibraryFunction(SmbLibrary(), kLibrary, "SMB", name));
}

}  // namespace

#define KESTROV_SMBC_CALL(...) KESTROV_LATE_CALL(ResolveSmbCall, __VA_ARGS__)

#define KESTROV_SMBC_NONE \
    {                     \
        errno = ENOSYS;   \
        return nullptr;   \
    }
#define KESTROV_SMBC_FAIL \
    {                     \
        errno = ENOSYS;   \
        return -1;        \
    }
#define KESTROV_SMBC_VOID return

extern "C" {

KESTROV_SMBC_CALL(SMBCCTX*, smbc_new_context, (void), (), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(int, smbc_free_context, (SMBCCTX * context, int shutdown_ctx),
                  (context, shutdown_ctx), KESTROV_SMBC_FAIL)
KESTROV_SMBC_CALL(SMBCCTX*, smbc_init_context, (SMBCCTX * context), (context), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(int, smbc_setConfiguration, (SMBCCTX * c, const char* file), (c, file),
                  KESTROV_SMBC_FAIL)
KESTROV_SMBC_CALL(void, smbc_setDebug, (SMBCCTX * c, int debug), (c, debug), KESTROV_SMBC_VOID)
KESTROV_SMBC_CALL(void, smbc_setTimeout, (SMBCCTX * c, int timeout), (c, timeout),
                  KESTROV_SMBC_VOID)
KESTROV_SMBC_CALL(void*, smbc_getOptionUserData, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(void, smbc_setOptionUserData, (SMBCCTX * c, void* user_data), (c, user_data),
                  KESTROV_SMBC_VOID)
KESTROV_SMBC_CALL(void, smbc_setOptionUseKerberos, (SMBCCTX * c, smbc_bool b), (c, b),
                  KESTROV_SMBC_VOID)
KESTROV_SMBC_CALL(void, smbc_setOptionFallbackAfterKerberos, (SMBCCTX * c, smbc_bool b), (c, b),
                  KESTROV_SMBC_VOID)
KESTROV_SMBC_CALL(void, smbc_setOptionUseCCache, (SMBCCTX * c, smbc_bool b), (c, b),
                  KESTROV_SMBC_VOID)
KESTROV_SMBC_CALL(void, smbc_setOptionNoAutoAnonymousLogin, (SMBCCTX * c, smbc_bool b), (c, b),
                  KESTROV_SMBC_VOID)
KESTROV_SMBC_CALL(smbc_bool, smbc_setOptionProtocols,
                  (SMBCCTX * c, const char* min_proto, const char* max_proto),
                  (c, min_proto, max_proto), return false)
KESTROV_SMBC_CALL(void, smbc_setFunctionAuthDataWithContext,
                  (SMBCCTX * c, smbc_get_auth_data_with_context_fn fn), (c, fn), KESTROV_SMBC_VOID)
KESTROV_SMBC_CALL(smbc_open_fn, smbc_getFunctionOpen, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_read_fn, smbc_getFunctionRead, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_write_fn, smbc_getFunctionWrite, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_lseek_fn, smbc_getFunctionLseek, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_ftruncate_fn, smbc_getFunctionFtruncate, (SMBCCTX * c), (c),
                  KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_close_fn, smbc_getFunctionClose, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_stat_fn, smbc_getFunctionStat, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_fstat_fn, smbc_getFunctionFstat, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_unlink_fn, smbc_getFunctionUnlink, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_rename_fn, smbc_getFunctionRename, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_mkdir_fn, smbc_getFunctionMkdir, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_rmdir_fn, smbc_getFunctionRmdir, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_opendir_fn, smbc_getFunctionOpendir, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_readdir_fn, smbc_getFunctionReaddir, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_closedir_fn, smbc_getFunctionClosedir, (SMBCCTX * c), (c), KESTROV_SMBC_NONE)
KESTROV_SMBC_CALL(smbc_purge_cached_fn, smbc_getFunctionPurgeCachedServers, (SMBCCTX * c), (c),
                  KESTROV_SMBC_NONE)

}  // extern "C"
