#pragma once
// The database device: owns one database object, made by Open and opened by Connect.

#include <memory>

#include "database.h"
#include "ovixsql/sql.h"
#include "oxalib/memory.h"
#include "oxalib/reference_counted.h"

namespace ovix::sql {

class CDevice final : public IDevice,
                      public oxa::pointers::reference_counted,
                      public oxa::memory::class_linker {
public:
    CDevice() = default;
    // Closes and deletes the database.
    ~CDevice() override;

    std::uint32_t AddRef() override { return add_ref(); }
    std::uint32_t Release() override { return release(); }
    std::uint32_t Open(const char* type_name, std::uint32_t option_bits) override;
    std::uint32_t SetOption(std::uint32_t kind, std::uintptr_t value) override;
    std::uint32_t Connect(const SConnectParams* params, std::uint32_t size) override;
    std::uint32_t Flush() override;
    std::uint32_t Ping() override;
    bool IsConnected() override;

    IDatabase* GetDatabase() const noexcept { return db_.get(); }

private:
    std::unique_ptr<IDatabase> db_;
};

// The database behind a device made by CreateInstance; null for a null device.
inline IDatabase* DatabaseOf(IDevice* device) {
    return device != nullptr ? static_cast<CDevice*>(device)->GetDatabase() : nullptr;
}

}  // namespace ovix::sql
