// The build stamp file "asset_version.ndt": 8 bytes, the running build's
// 64-bit stamp in the machine's byte order. A start that finds no stamp, or
// another build's, deletes the caches folder; the last stamp read or written
// and whether the assets changed are kept for the process.
//
// Threads: the start's thread, under the global player lock.
#pragma once

#include <string>

namespace ovix::mp {

inline constexpr const char* kAssetStampFile = "asset_version.ndt";

// True when a stamp was known or read from `folder`; `changed` then says
// whether it differs from the running build's. Otherwise `changed` is left
// as it was.
bool CheckAssetStamp(const char* folder, bool& changed);
// Writes the running build's stamp into the product-data folder; failures
// are ignored.
void WriteAssetStamp(const std::string& dataFolder);

// The process-wide flag a start sets when the assets changed: every later
// start in the process deletes the caches folder again.
bool AssetsChanged();
void SetAssetsChanged(bool changed);

}  // namespace ovix::mp
