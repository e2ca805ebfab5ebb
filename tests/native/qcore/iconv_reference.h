#pragma once

#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>

// glibc's iconv as an independent reference for the encodings under test.
class IconvReference {
public:
    IconvReference(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvReference() {
        if (ok())
            iconv_close(cd_);
    }
    IconvReference(const IconvReference&) = delete;
    IconvReference& operator=(const IconvReference&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or nothing when iconv refuses any of it.
    std::optional<std::string> convert(const std::string& input) const {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string in = input;
        std::string out(input.size() * 4 + 16, '\0');
        char* inPtr = in.data();
        std::size_t inLeft = in.size();
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
            return std::nullopt;
        }
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

// Code points of a UTF-32LE string.
inline std::u32string codePoints(const std::string& utf32le) {
    std::u32string result;
    for (std::size_t i = 0; i + 4 <= utf32le.size(); i += 4) {
        std::uint32_t cp = 0;
        for (int b = 3; b >= 0; --b)
            cp = (cp << 8) | static_cast<unsigned char>(utf32le[i + b]);
        result.push_back(cp);
    }
    return result;
}
