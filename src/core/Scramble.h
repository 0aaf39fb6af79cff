// Call-site texts (failed condition, source path) are kept XOR-scrambled in the binary
// with a 32-byte key per call site, so a plain `strings` on the library reveals neither.
// Scrambling happens at compile time; core::unscramble restores a text at report time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

constexpr size_t kScrambleKeyLength = 32;

// 32 key bytes plus a terminating 0, as the reporter receives it. No key byte is 0,
// so the key's length is its C-string length.
using ScrambleKey = std::array<char, kScrambleKeyLength + 1>;

// A key derived from the call site (file and line), so every site has its own.
constexpr ScrambleKey makeScrambleKey(std::string_view inFile, uint32_t inLine)
{
    uint64_t h = 0xcbf29ce484222325ull ^ inLine;
    for (char c : inFile)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    ScrambleKey key{};
    for (size_t i = 0; i < kScrambleKeyLength; ++i) {
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 32;
        key[i] = static_cast<char>(1 + (h % 255)); // 1..255: never 0
    }
    key[kScrambleKeyLength] = 0;
    return key;
}

// A scrambled text of N bytes. It may contain 0 bytes, so it travels with its length.
template <size_t N>
struct ScrambledText {
    std::array<char, N> bytes{};
    std::string_view view() const { return {bytes.data(), N}; }
};

template <size_t N>
constexpr ScrambledText<N - 1> scramble(const char (&inText)[N], const ScrambleKey& inKey)
{
    ScrambledText<N - 1> out{};
    for (size_t i = 0; i + 1 < N; ++i)
        out.bytes[i] = static_cast<char>(inText[i] ^ inKey[i % kScrambleKeyLength]);
    return out;
}

// XOR with the key again; a key of length 0 leaves the text unchanged.
std::string unscramble(std::string_view inText, const char* inKey);

} // namespace core
