// The OFB and CFB stream modes against a model built here from libgcrypt's raw block ciphers,
// following the modes' own rules (counter-stepped OFB restarted on every call, CFB whose calls
// each begin a new block, keystream words byte-reversed for the big-endian ciphers). These
// modes deliberately differ from the textbook ones; the model keeps those differences.

#include <gtest/gtest.h>
#include <oxalib/oxacrypt/modes.h>

#include <random>
#include <vector>

#include "gcrypt_reference.h"
#include "test_bytes.h"

namespace {

using crypto_test::Bytes;
using crypto_test::GcryptCipher;
using crypto_test::random_bytes;

// ---- the model -----------------------------------------------------------------------------

struct Model {
    int algo;
    std::size_t block;
    bool big_endian;
    // Kept as raw bytes and scheduled anew for each block, so a model holds no cipher state and
    // can be copied or given another key by plain assignment.
    Bytes key;

    // Opens, keys and closes a cipher for this one block. The input must hold at least a whole
    // block, since that many bytes are read whatever its size.
    Bytes encrypt_block(const Bytes& in) const {
        Bytes out(block);
        GcryptCipher(algo, GCRY_CIPHER_MODE_ECB, key.data(), key.size())
            .encrypt(out.data(), in.data(), block);
        return out;
    }
    // GcryptCipher only encrypts, so this opens a handle of its own. It does not initialise
    // libgcrypt; the caller must have run init_gcrypt first.
    Bytes decrypt_block(const Bytes& in) const {
        Bytes out(block);
        gcry_cipher_hd_t h;
        gcry_cipher_open(&h, algo, GCRY_CIPHER_MODE_ECB, 0);
        // Must come before the key is set, because libgcrypt otherwise reports weak DES keys as an
        // error.
        if (algo == GCRY_CIPHER_DES) gcry_cipher_ctl(h, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
        gcry_cipher_setkey(h, key.data(), key.size());
        gcry_cipher_decrypt(h, out.data(), block, in.data(), block);
        gcry_cipher_close(h);
        return out;
    }
    // E(in) in keystream order.
    Bytes keystream_block(const Bytes& in) const {
        Bytes k = encrypt_block(in);
        // Reverses each 4-byte word in place, so bytes 0 1 2 3 come out as 3 2 1 0. The block
        // length must be a multiple of 4.
        if (big_endian)
            for (std::size_t i = 0; i < block; i += 4)
                std::swap(k[i], k[i + 3]), std::swap(k[i + 1], k[i + 2]);
        return k;
    }
    // With an 8-byte block, the vector 1 2 3 becomes 1 2 3 0 0 0 0 0; a longer one keeps only its
    // first 8 bytes. An empty vector gives an all-zero block.
    Bytes vector_block(const Bytes& v) const {
        Bytes b(block, 0);
        for (std::size_t i = 0; i < std::min(block, v.size()); ++i) b[i] = v[i];
        return b;
    }

    // Adds in 64 bits and puts the carry back in at the bottom: 0xFEFEFEFF + 0x01010101 is
    // 0x100000000, which gives 0 + 1 = 1. A sum of exactly 0xFFFFFFFF has no carry and stays. The
    // second addition cannot overflow, as a sum with a carry has a low half of at most 0xFFFFFFFE.
    static std::uint32_t add_end_around(std::uint32_t x, std::uint32_t a) {
        const std::uint64_t s = std::uint64_t{x} + a;
        return static_cast<std::uint32_t>(s) + static_cast<std::uint32_t>(s >> 32);
    }
    // Steps only the first 8 bytes, as two separate little-endian words with different constants;
    // no carry passes from one to the other. In a 16-byte block, bytes 8 to 15 keep their start
    // value. The words are read little-endian for the big-endian ciphers as well.
    static void step(Bytes& r) {
        auto rd = [&r](int at) {
            return std::uint32_t{r[at]} | (std::uint32_t{r[at + 1]} << 8) |
                   (std::uint32_t{r[at + 2]} << 16) | (std::uint32_t{r[at + 3]} << 24);
        };
        auto wr = [&r](int at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        wr(0, add_end_around(rd(0), 0x01010101u));
        wr(4, add_end_around(rd(4), 0x01010104u));
    }

    // One OFB call from start block s.
    Bytes ofb(const Bytes& s, const Bytes& data) const {
        // The register is a local copy of the start block, which is what makes each call begin the
        // same keystream again.
        Bytes r = s, out(data.size());
        for (std::size_t at = 0; at < data.size(); at += block) {
            // The step comes before the encryption, so the first keystream block is made from the
            // stepped register and not from the start block itself.
            step(r);
            const Bytes k = keystream_block(r);
            // A short last block uses the first bytes of its keystream block and drops the rest:
            // 20 bytes with 16-byte blocks take 4 from the second.
            for (std::size_t i = at; i < std::min(data.size(), at + block); ++i)
                out[i] = data[i] ^ k[i - at];
        }
        return out;
    }

    // One CFB call; `r` is the register carried between calls.
    Bytes cfb(Bytes& r, const Bytes& data, bool encrypting) const {
        Bytes out(data.size());
        for (std::size_t at = 0; at < data.size(); at += block) {
            // The register is replaced by its own keystream block, already in keystream order, and
            // ciphertext is then laid over it. The next encryption takes that mixture as it
            // stands, with no reversal back.
            r = keystream_block(r);
            for (std::size_t i = at; i < std::min(data.size(), at + block); ++i) {
                // The register takes ciphertext in both directions: the byte just produced when
                // encrypting, the input byte when decrypting. That keeps both sides on the same
                // keystream.
                const std::uint8_t c = encrypting ? data[i] ^ r[i - at] : data[i];
                // Must be worked out before the next line overwrites the keystream byte. After a
                // short block of 5 bytes the register holds 5 ciphertext bytes followed by unused
                // keystream, and the next call encrypts that whole.
                out[i] = data[i] ^ r[i - at];
                r[i - at] = c;
            }
        }
        return out;
    }
};

// ---- the four ciphers ----------------------------------------------------------------------

// A cipher under the modes: its libgcrypt twin, the key and block lengths used, a key length
// it refuses, and whether its keystream words are byte-reversed.
template <class Cipher, int Algo, std::size_t KeyLength, std::size_t Block,
          std::uint32_t BadKeyLength, bool BigEndian>
struct CipherParams {
    using cipher = Cipher;
    static constexpr int algo = Algo;
    static constexpr std::size_t key_length = KeyLength, block = Block;
    // One byte more than the longest key the cipher takes; for BlowFish that is 56 + 1, though the
    // tests key it with 16 bytes.
    static constexpr std::uint32_t bad_key_length = BadKeyLength;
    static constexpr bool big_endian = BigEndian;
};
using TwoFishMode = CipherParams<oxacrypt::TwoFish, GCRY_CIPHER_TWOFISH, 32, 16, 33, false>;
using BlowFishMode = CipherParams<oxacrypt::BlowFish, GCRY_CIPHER_BLOWFISH, 16, 8, 57, true>;
using GOSTMode = CipherParams<oxacrypt::GOST, GCRY_CIPHER_GOST28147, 32, 8, 33, false>;
using DESMode = CipherParams<oxacrypt::DES, GCRY_CIPHER_DES, 8, 8, 9, true>;

// Gives each typed test the same inputs for its cipher and a model with the same key. The members
// belong to a dependent base class, so the tests reach them through this->.
template <class T>
class ModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        crypto_test::init_gcrypt();
        // A fixed seed makes failures repeatable. The three draws share one generator, so changing
        // their order or sizes changes the bytes that follow.
        std::mt19937 rng(31);
        key = random_bytes(rng, T::key_length);
        iv = random_bytes(rng, T::block);
        // Three whole blocks and 5 bytes over, 53 or 29 in all, so that the longest input ends
        // inside a block.
        data = random_bytes(rng, 3 * T::block + 5);
        model = Model{T::algo, T::block, T::big_endian, key};
    }
    // OFB's start block S = E(v cut or zero-padded to a block).
    Bytes ofb_start(const Bytes& v) const { return model.encrypt_block(model.vector_block(v)); }
    // For GOST and DES the all-zero schedule (after reset or a refused key) is the schedule of
    // the all-zero key, so the model can follow it.
    static constexpr bool kZeroScheduleIsZeroKey =
        T::algo == GCRY_CIPHER_GOST28147 || T::algo == GCRY_CIPHER_DES;
    // Stands for a mode whose schedule was cleared. Its results mean something only where
    // kZeroScheduleIsZeroKey holds, so callers test that first.
    Model zero_key_model() const {
        Model zero = model;
        zero.key.assign(T::key_length, 0);
        return zero;
    }

    Bytes key, iv, data;
    Model model;
};
using ModeTypes = ::testing::Types<TwoFishMode, BlowFishMode, GOSTMode, DESMode>;
TYPED_TEST_SUITE(ModeTest, ModeTypes);

TYPED_TEST(ModeTest, OfbFollowsTheModel) {
    oxacrypt::OFB_Mode<typename TypeParam::cipher> ofb;
    EXPECT_EQ(ofb.kind(), 0);
    EXPECT_EQ(ofb.direction(), 1);
    ASSERT_TRUE(
        ofb.set_key(this->key.data(), TypeParam::key_length, this->iv.data(), TypeParam::block));
    // The start block is the plain encryption of the vector. It does not go through
    // keystream_block, so its words are not reversed even for the big-endian ciphers.
    const Bytes s = this->ofb_start(this->iv);
    // One mode object serves each length from zero to the full data, so a register carried from
    // one call to the next would break the following length.
    for (std::size_t n = 0; n <= this->data.size(); ++n) {
        const Bytes in(this->data.begin(), this->data.begin() + n);
        Bytes out(n);
        ofb.process(out.data(), in.data(), static_cast<std::uint32_t>(n));
        ASSERT_EQ(out, this->model.ofb(s, in)) << n;
        // Every call restarts from S, and the same call deciphers, in place too.
        ofb.process(out.data(), out.data(), static_cast<std::uint32_t>(n));
        ASSERT_EQ(out, in) << n;
    }
}

TYPED_TEST(ModeTest, OfbVectorIsCutOrZeroPadded) {
    using Ofb = oxacrypt::OFB_Mode<typename TypeParam::cipher>;
    // 12 bytes longer than a block, so the bytes past the block must have no effect.
    const Bytes long_iv(TypeParam::block + 12, 0xA5);
    const Bytes short_iv = {1, 2, 3};
    // The empty vector has length 0 and a data pointer that may be null; the start block is then
    // the encryption of zeros.
    for (const Bytes& v : {long_iv, short_iv, Bytes{}}) {
        Ofb ofb;
        ASSERT_TRUE(ofb.set_key(this->key.data(), TypeParam::key_length, v.data(),
                                static_cast<std::uint32_t>(v.size())));
        Bytes out(this->data.size());
        ofb.process(out.data(), this->data.data(), static_cast<std::uint32_t>(out.size()));
        const Bytes s = this->ofb_start(v);
        EXPECT_EQ(out, this->model.ofb(s, this->data)) << v.size();
    }
}

TYPED_TEST(ModeTest, OfbRefusedKeyKeepsStateAndResetClearsOnlyTheSchedule) {
    oxacrypt::OFB_Mode<typename TypeParam::cipher> ofb;
    ASSERT_TRUE(
        ofb.set_key(this->key.data(), TypeParam::key_length, this->iv.data(), TypeParam::block));
    // Long enough for the greatest refused length, 57, so a refused call still gets a pointer to
    // that many readable bytes.
    const Bytes other(64, 0x33);
    oxacrypt::service::KeyInterface& keying = ofb;
    // The refusal is asked for through the base interface with a key that is too long, then on the
    // class itself with one that is too short.
    EXPECT_FALSE(keying.set_key(other.data(), TypeParam::bad_key_length, other.data(), 8));
    EXPECT_FALSE(ofb.set_key(other.data(), 3, other.data(), 8));
    Bytes out(this->data.size());
    ofb.process(out.data(), this->data.data(), static_cast<std::uint32_t>(out.size()));
    const Bytes s = this->ofb_start(this->iv);
    // The output still follows the first key and vector, so neither refused call replaced the
    // schedule or the start block.
    EXPECT_EQ(out, this->model.ofb(s, this->data));

    // After reset the start block stays but the schedule is zero.
    ofb.reset();
    // TwoFish and BlowFish take no part here: the model has no key that would stand for their
    // cleared schedule.
    if constexpr (TestFixture::kZeroScheduleIsZeroKey) {
        ofb.process(out.data(), this->data.data(), static_cast<std::uint32_t>(out.size()));
        EXPECT_EQ(out, this->zero_key_model().ofb(s, this->data));
    }
}

TYPED_TEST(ModeTest, CfbFollowsTheModelAcrossCalls) {
    using Mode = oxacrypt::CFB_Mode<typename TypeParam::cipher>;
    typename Mode::encryptor enc;
    typename Mode::decryptor dec;
    EXPECT_EQ(enc.kind(), 0);
    EXPECT_EQ(enc.direction(), 0);
    EXPECT_EQ(dec.direction(), 0);
    ASSERT_TRUE(
        enc.set_key(this->key.data(), TypeParam::key_length, this->iv.data(), TypeParam::block));
    ASSERT_TRUE(
        dec.set_key(this->key.data(), TypeParam::key_length, this->iv.data(), TypeParam::block));

    // CFB starts from the vector itself, cut or padded, where OFB first encrypts it. The model
    // updates these registers by reference, one for each direction, so they follow the two mode
    // objects from call to call.
    Bytes r_enc = this->model.vector_block(this->iv), r_dec = r_enc;
    std::mt19937 rng(32);
    for (int call = 0; call < 40; ++call) {
        // Lengths run from 0 to one less than three blocks. An empty call must leave the register
        // as it was, and most others end inside a block.
        const Bytes in = random_bytes(rng, rng() % (3 * TypeParam::block));
        Bytes c(in.size()), p(in.size());
        enc.process(c.data(), in.data(), static_cast<std::uint32_t>(in.size()));
        ASSERT_EQ(c, this->model.cfb(r_enc, in, true)) << call;
        // The ciphertext is copied because the decryptor overwrites its buffer, and the model
        // still needs the original below.
        p = c;
        dec.process(p.data(), p.data(), static_cast<std::uint32_t>(p.size()));  // in place
        ASSERT_EQ(p, in) << call;
        // Checks the model's own decryption and also moves r_dec on.
        ASSERT_EQ(this->model.cfb(r_dec, c, false), in);
    }
}

TYPED_TEST(ModeTest, CfbSplitsOnlyAtBlockMultiplesAreTransparent) {
    using Mode = oxacrypt::CFB_Mode<typename TypeParam::cipher>;
    constexpr std::uint32_t B = TypeParam::block;
    // Two blocks and 4 bytes, 36 or 20, which stays within the fixture's data.
    const std::uint32_t total = 2 * B + 4;
    // Builds and keys a new encryptor for each pattern of calls, so the patterns differ only in
    // where they split. The lengths given must add up to total.
    auto encrypt_in_calls = [&](std::initializer_list<std::uint32_t> calls) {
        typename Mode::encryptor enc;
        enc.set_key(this->key.data(), TypeParam::key_length, this->iv.data(), B);
        Bytes out(total);
        std::uint32_t at = 0;
        for (std::uint32_t n : calls) {
            enc.process(out.data() + at, this->data.data() + at, n);
            at += n;
        }
        return out;
    };
    const Bytes whole = encrypt_in_calls({total});
    // A split at a block end changes nothing, since a new block would begin there anyway.
    EXPECT_EQ(encrypt_in_calls({B, total - B}), whole);
    EXPECT_EQ(encrypt_in_calls({2 * B, 4}), whole);
    // After 5 bytes the second call encrypts the register at once and leaves the rest of the first
    // keystream block unused. The first 5 bytes still equal those of the whole; what follows
    // differs.
    const Bytes odd = encrypt_in_calls({5, total - 5});
    EXPECT_NE(odd, whole);

    // The decryptor restores the text when it splits at the same places.
    typename Mode::decryptor dec;
    dec.set_key(this->key.data(), TypeParam::key_length, this->iv.data(), B);
    Bytes back(total);
    dec.process(back.data(), odd.data(), 5);
    dec.process(back.data() + 5, odd.data() + 5, total - 5);
    EXPECT_EQ(back, Bytes(this->data.begin(), this->data.begin() + total));
}

TYPED_TEST(ModeTest, CfbRefusedKeyLeavesTheModeReset) {
    using Mode = oxacrypt::CFB_Mode<typename TypeParam::cipher>;
    typename Mode::encryptor enc;
    ASSERT_TRUE(
        enc.set_key(this->key.data(), TypeParam::key_length, this->iv.data(), TypeParam::block));
    oxacrypt::service::KeyInterface& keying = enc;
    // CFB differs from OFB here: a refused key does not leave the earlier state in place but
    // clears both the schedule and the register.
    EXPECT_FALSE(keying.set_key(this->key.data(), TypeParam::bad_key_length, this->iv.data(), 8));
    if constexpr (TestFixture::kZeroScheduleIsZeroKey) {
        // All-zero schedule and all-zero register.
        Bytes r(TypeParam::block, 0), out(this->data.size());
        enc.process(out.data(), this->data.data(), static_cast<std::uint32_t>(out.size()));
        EXPECT_EQ(out, this->zero_key_model().cfb(r, this->data, true));
    }
}

// ---- the register step's end-around carry --------------------------------------------------

// A start block is chosen by deciphering it with the reference, so that the first step meets
// the carry; then the first keystream block is E(stepped register).
TEST(OfbCounter, EndAroundCarry) {
    crypto_test::init_gcrypt();
    const Bytes key(32, 0x42);
    // GOST suits this test because its 8-byte block is exactly the two stepped words, and its
    // keystream is not byte-reversed, so it can be compared with the raw encryption.
    const Model model{GCRY_CIPHER_GOST28147, 8, false, key};
    // Packs two words low byte first, the order in which the model's step reads them.
    auto le = [](std::uint32_t a, std::uint32_t b) {
        Bytes r(8);
        for (int i = 0; i < 4; ++i) {
            r[i] = static_cast<std::uint8_t>(a >> (8 * i));
            r[4 + i] = static_cast<std::uint8_t>(b >> (8 * i));
        }
        return r;
    };
    // Each row gives the register before and after one step. In the first, 0xFEFEFEFC + 0x01010104
    // also overflows to 0 and the carry makes it 1; in the third, 0xFFFFFFFF + 0x01010101 leaves
    // 0x01010100, and the carry makes it 0x01010101.
    const struct {
        std::uint32_t r0, r1, stepped0, stepped1;
    } cases[] = {
        {0xFEFEFEFFu, 0xFEFEFEFCu, 1u, 1u},                    // overflow: +1 more
        {0xFEFEFEFEu, 0xFEFEFEFBu, 0xFFFFFFFFu, 0xFFFFFFFFu},  // just below: all ones
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0x01010101u, 0x01010104u},
        {0u, 0u, 0x01010101u, 0x01010104u},
    };
    for (const auto& c : cases) {
        const Bytes v = model.decrypt_block(le(c.r0, c.r1));  // so that S = E(V) = (r0, r1)
        oxacrypt::OFB_Mode<oxacrypt::GOST> ofb;
        ASSERT_TRUE(ofb.set_key(key.data(), 32, v.data(), 8));
        // Zero input makes the output the keystream itself.
        const Bytes zero(8, 0);
        Bytes ks(8);
        ofb.process(ks.data(), zero.data(), 8);
        EXPECT_EQ(ks, model.encrypt_block(le(c.stepped0, c.stepped1))) << std::hex << c.r0;
    }
}

TEST(OfbTwofish, RestartsOnEveryCall) {
    crypto_test::init_gcrypt();
    const Bytes key(16, 7), iv(16, 9);
    std::mt19937 rng(33);
    const Bytes data = random_bytes(rng, 20);
    oxacrypt::OFB_Mode<oxacrypt::TwoFish> ofb;
    // A 16-byte key, where the typed tests give this cipher 32 bytes.
    ASSERT_TRUE(ofb.set_key(key.data(), 16, iv.data(), 16));
    Bytes once(20), again(20), halves(20);
    ofb.process(once.data(), data.data(), 20);
    ofb.process(again.data(), data.data(), 20);
    EXPECT_EQ(once, again);
    ofb.process(halves.data(), data.data(), 10);
    ofb.process(halves.data() + 10, data.data() + 10, 10);
    // Only the second half differs. In one call bytes 10 to 19 take keystream from position 10 on,
    // while the second short call takes it from position 0.
    EXPECT_NE(halves, once);
    // The second call used the first 10 keystream bytes again.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(halves[10 + i] ^ data[10 + i], once[i] ^ data[i]);
}

TEST(Modes, FamilyOfEveryClass) {
    oxacrypt::CFB_Mode<oxacrypt::DES>::Encryptor e;
    oxacrypt::CFB_Mode<oxacrypt::GOST>::Decryptor d;
    oxacrypt::service::CipherMode<oxacrypt::CFB_Mode<oxacrypt::TwoFish>::Encryptor,
                                  oxacrypt::encrypt>
        ce;
    oxacrypt::service::CipherMode<oxacrypt::CFB_Mode<oxacrypt::BlowFish>::Decryptor,
                                  oxacrypt::decrypt>
        cd;
    oxacrypt::OFB_Mode<oxacrypt::DES> o;
    // The CFB classes report direction 0 whether they encrypt or decrypt, wrapped in CipherMode or
    // not; OFB reports 1 and is checked apart.
    for (oxacrypt::service::Algorithm* a :
         std::initializer_list<oxacrypt::service::Algorithm*>{&e, &d, &ce, &cd}) {
        EXPECT_EQ(a->kind(), 0);
        EXPECT_EQ(a->direction(), 0);
    }
    EXPECT_EQ(o.kind(), 0);
    EXPECT_EQ(o.direction(), 1);
    // Every mode is a stream processor.
    oxacrypt::service::StreamProcessor* p[] = {&e, &d, &ce, &cd, &o};
    // The real check is that the array compiles, since each class must convert to StreamProcessor;
    // addresses of objects are not null.
    for (auto* s : p) EXPECT_NE(s, nullptr);
}

}  // namespace
