// The net module's create entry: the table of every class the module makes. This is the
// only file that knows every class; the rest of the module sees the module services below.

#include "ovixnet/module.h"

#include <oxalib/module.h>

#include "ovixnet/addresses_creators.h"
#include "ovixnet/compress.h"
#include "ovixnet/crypt.h"
#include "ovixnet/device_creators.h"
#include "ovixnet/firewall.h"
#include "ovixnet/framing.h"
#include "ovixnet/framing_creators.h"
#include "ovixnet/framing_v2.h"
#include "ovixnet/geoip.h"
#include "ovixnet/mdns.h"
#include "ovixnet/processors.h"
#include "ovixnet/result.h"
#include "ovixnet/services_creators.h"

namespace ovix::net {

namespace {

struct ClassEntry {
    uint32_t class_id;
    uint32_t (*create)(void** out);
};

// Every class the module makes, looked up by id (the order does not matter).
const ClassEntry kClasses[] = {
    {kClassDevice, detail::CreateDevice},
    {kClassMasterLayer, detail::CreateMasterLayer},
    {kClassMasterLayerPoll, detail::CreateMasterLayerPoll},
    {kClassMasterLayerFactory, detail::CreateMasterLayerFactory},
    {kClassMasterLayerPollFactory, detail::CreateMasterLayerPollFactory},
    {kClassInterfaceCollection, detail::CreateInterfaceCollection},
    {kClassAddressCollection, detail::CreateAddressCollection},
    {kClassCompressZlib, detail::CreateCompressZlib},
    {kClassCompressHuffVit, detail::CreateCompressHuffVit},
    // ciphers by name, framings and processors
    {kClassStreamCipher, detail::CreateStreamCipher},
    {kClassHash, detail::CreateHash},
    {kClassProtocolV1, detail::CreateProtocolV1},
    {kClassProtocolV1Factory, detail::CreateProtocolV1Factory},
    {kClassPacketHandlerInvoker, detail::CreatePacketHandlerInvoker},
    {kClassProtocolV2, detail::CreateProtocolV2},
    {kClassProtocolV2Factory, detail::CreateProtocolV2Factory},
    {kClassReliableStack, detail::CreateReliableStack},
    {kClassPingPong, detail::CreatePingPong},
    {kClassGroupingStack, detail::CreateGroupingStack},
    {kClassFileTransfer, detail::CreateFileTransfer},
    // address filter, country table, multicast DNS
    {kClassIPFirewall, detail::CreateIPFirewall},
    {kClassGeoIp, detail::CreateGeoIp},
    {kClassMdnsService, detail::CreateMdnsService},
};

}  // namespace

uint32_t CreateInstance(const SIdRecord* id, void** out) {
    if (out == nullptr) return result::missing_out;
    if (id == nullptr) return result::bad_argument;
    if (id->module_id == ovixcore::kModuleId) return ovixcore::CreateInstance(id, out);
    if (id->module_id != kModuleId || id->version != 1) return result::bad_argument;
    for (const ClassEntry& e : kClasses) {
        if (e.class_id == id->class_id) {
            try {
                return e.create(out);
            } catch (...) {
                return result::out_of_memory;
            }
        }
    }
    return result::bad_argument;
}

}  // namespace ovix::net
