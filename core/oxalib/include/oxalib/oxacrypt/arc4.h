#pragma once
// RC4 stream cipher, keys of 1 to 256 bytes. process, keystream and skip share one generator,
// so the keystream continues across calls. The permutation is wiped on destruction.

#include <oxalib/oxacrypt/service.h>

#include <cstdint>

namespace oxacrypt {

class ARC4 final : public service::StreamCypher,
                   public service::KeyValidator<1, 256>,
                   protected service::State<std::uint8_t, 256> {
public:
    ARC4() noexcept;
    ~ARC4() override;
    ARC4(const ARC4&) = default;
    ARC4& operator=(const ARC4&) = default;

    using StreamCypher::set_key;
    void process(void* out, const void* in, std::uint32_t length) override;
    void keystream(void* out, std::uint32_t count) override;
    void skip(std::uint32_t count) override;
    bool set_key(const void* key, std::uint32_t key_length) override;
    std::uint32_t drop_count() const override { return 0; }

private:
    std::uint8_t i_ = 0;
    std::uint8_t j_ = 0;
};

}  // namespace oxacrypt
