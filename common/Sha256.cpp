#include "common/Sha256.h"

#include "common/PathText.h"

#include <algorithm>
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif
#include <fstream>
#include <memory>
#include <stdexcept>

namespace qv {

namespace {

constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitialState = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t Rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

std::uint32_t LoadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

void PortableBlock(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i)
        w[i] = LoadBigEndian(block + 4 * i);
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    auto [a, b, c, d, e, f, g, h] = state;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
        const std::uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> add = {a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < 8; ++i)
        state[i] += add[i];
}

#if defined(__x86_64__) && defined(__GNUC__)

bool CpuHasShaInstructions() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const bool ssse3AndSse41 = (ecx & bit_SSSE3) && (ecx & bit_SSE4_1);
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    return ssse3AndSse41 && (ebx & bit_SHA);
}

// The blocks with the SHA extensions: four rounds per step, the message
// schedule kept in four registers of four words each.
__attribute__((target("sha,sse4.1,ssse3"))) void
ShaInstructionBlocks(std::array<std::uint32_t, 8>& state, const std::uint8_t* data,
                     std::size_t count) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The instructions want the state as ABEF and CDGH.
    __m128i cdab =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
    __m128i efgh =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count > 0; --count, data += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i w[4] = {}; // w[i % 4] holds words 4i .. 4i+3
        for (std::size_t i = 0; i < 16; ++i) {
            if (i < 4) {
                w[i] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
            } else {
                const __m128i& back4 = w[i % 4];
                const __m128i& back3 = w[(i + 1) % 4];
                const __m128i& back2 = w[(i + 2) % 4];
                const __m128i& back1 = w[(i + 3) % 4];
                w[i % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(back4, back3),
                                                              _mm_alignr_epi8(back1, back2, 4)),
                                                back1);
            }
            __m128i message = _mm_add_epi32(
                w[i % 4],
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * i])));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool CpuHasShaInstructions() {
    return false;
}

void ShaInstructionBlocks(std::array<std::uint32_t, 8>&, const std::uint8_t*, std::size_t) {}

#endif

} // namespace

Sha256::Sha256(Engine engine)
    : engine_(engine == Engine::Fastest && HasShaInstructions() ? Engine::Fastest
                                                                : Engine::Portable),
      state_(kInitialState) {}

bool Sha256::HasShaInstructions() {
    static const bool kHas = CpuHasShaInstructions();
    return kHas;
}

void Sha256::Blocks(const std::uint8_t* data, std::size_t count) {
    if (engine_ == Engine::Fastest) {
        ShaInstructionBlocks(state_, data, count);
        return;
    }
    for (; count > 0; --count, data += 64)
        PortableBlock(state_, data);
}

void Sha256::Update(std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t size = bytes.size();
    length_ += size;
    if (buffered_ > 0) {
        const std::size_t take = std::min(size, buffer_.size() - buffered_);
        std::copy(data, data + take, buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_));
        buffered_ += take;
        data += take;
        size -= take;
        if (buffered_ < buffer_.size())
            return;
        Blocks(buffer_.data(), 1);
        buffered_ = 0;
    }
    const std::size_t whole = size / buffer_.size();
    Blocks(data, whole);
    data += whole * buffer_.size();
    size -= whole * buffer_.size();
    std::copy(data, data + size, buffer_.begin());
    buffered_ = size;
}

Sha256::Digest Sha256::Final() {
    const std::uint64_t bits = length_ * 8;
    std::array<char, 72> padding{};
    padding[0] = static_cast<char>(0x80);
    const std::size_t padLength = buffered_ < 56 ? 56 - buffered_ : 120 - buffered_;
    Update(std::string_view(padding.data(), padLength));
    std::array<char, 8> lengthBytes{};
    for (std::size_t i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<char>(bits >> (56 - 8 * i));
    Update(std::string_view(lengthBytes.data(), lengthBytes.size()));
    Digest digest{};
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    *this = Sha256(engine_);
    return digest;
}

std::string ToHex(const Sha256::Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return ToHex(hash.Final());
}

std::string Sha256OfFile(const std::string& fileName) {
    std::ifstream in(PathFromText(fileName), std::ios::binary);
    if (!in)
        throw std::runtime_error("Die Datei \"" + fileName + "\" lässt sich nicht lesen.");
    Sha256 hash;
    constexpr std::size_t kBufferBytes = 64 * 1024;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
    while (in) {
        in.read(buffer.get(), static_cast<std::streamsize>(kBufferBytes));
        hash.Update(std::string_view(buffer.get(), static_cast<std::size_t>(in.gcount())));
    }
    if (!in.eof())
        throw std::runtime_error("Die Datei \"" + fileName + "\" lässt sich nicht ganz lesen.");
    return ToHex(hash.Final());
}

} // namespace qv
