/*
 * Default IService::QueryInterface answers not_supported and leaves the output pointer unwritten.
 */
#include "oxalib/interfaces.h"

#include "oxalib/module.h"

namespace ovix {

uint32_t IService::QueryInterface(const SIdRecord*, void**) { return result::not_supported; }

}  // namespace ovix
