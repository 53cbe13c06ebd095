// The table of built-in parts; see builtins_table.h.
#include "core/builtins_table.h"

namespace ovix::OVIX_SFX_NS {
namespace {

constinit SEngineBuiltins g_empty{};
constinit SEngineBuiltins* g_table = &g_empty;

}  // namespace

SEngineBuiltins& Builtins() { return *g_table; }

void InstallBuiltins(SEngineBuiltins& table) { g_table = &table; }

}  // namespace ovix::OVIX_SFX_NS
