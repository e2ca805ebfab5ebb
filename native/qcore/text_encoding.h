#pragma once

#include <array>
#include <initializer_list>
#include <memory>

#include "qcore/export.h"

namespace qcore {

class String;

namespace internal {

class TextEncodingManager;

// A character encoding: decodes byte sequences to code points and encodes code points to bytes.
// The static operations reach the process-wide registry of encodings by name.
class QCORE_API TextEncoding {
public:
    using Ptr = std::shared_ptr<TextEncoding>;
    // Indexed by a sequence's first byte: the code point of a one-byte character, -1 for a byte that
    // cannot start one, -n for the first byte of an n-byte sequence.
    using CharacterMap = std::array<int, 256>;

    // Name under which the global (default) encoding is registered.
    static constexpr const char* GLOBAL = "";

    virtual ~TextEncoding();
    virtual const char* canonicalName() const = 0;
    // Whether `name` is one of this encoding's names, ignoring case.
    virtual bool isA(const String& name) const = 0;
    virtual const CharacterMap& characterMap() const = 0;
    // The code point of the complete sequence at `bytes`, -1 when invalid. Reads the whole sequence.
    virtual int convert(const unsigned char* bytes) const;
    // Like convert, given how many bytes are there: the code point, -1 when invalid, or -n when n
    // bytes are needed and fewer were given.
    virtual int queryConvert(const unsigned char* bytes, int length) const;
    // Length of the sequence at `bytes`, or -n when n bytes must be seen to tell.
    virtual int sequenceLength(const unsigned char* bytes, int length) const;
    // Number of bytes that encode `codePoint`, 0 when it cannot be encoded; writes them when `bytes`
    // is not null and `length` suffices.
    virtual int convert(int codePoint, unsigned char* bytes, int length) const;

    // queryConvert, given as many of the `available` bytes as it asks for: the code point, or -1
    // when the sequence is invalid or runs past the available bytes.
    int decodeAvailable(const unsigned char* bytes, int available) const;
    // How far to step past the sequence at `bytes`: its length, or 1 when it runs past `available`.
    int stepLength(const unsigned char* bytes, int available) const;

    // Throws TextEncodingException when no encoding answers to `name`.
    static TextEncoding& byName(const String& name);
    static Ptr find(const String& name);
    static void add(Ptr encoding);
    static void add(Ptr encoding, const String& name);
    static void remove(const String& name);
    static TextEncoding& global();
    // Makes `encoding` the global one; returns the previous global encoding, or null.
    static Ptr global(Ptr encoding);
    static TextEncodingManager& manager();

protected:
    // Whether `name` is one of `names`, ignoring case.
    static bool nameIsOneOf(const String& name, std::initializer_list<const char*> names);
};

}  // namespace internal
}  // namespace qcore
