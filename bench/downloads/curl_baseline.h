#pragma once

#include <string>
#include <vector>

namespace bench {

// The same transfers done the plain way with libcurl, as the yardstick.
class CurlBaseline {
public:
    explicit CurlBaseline(std::string caFile);
    ~CurlBaseline();

    // GETs url (only range, such as "0-99", when given) into the file at path,
    // after a HEAD when asked; throws on any failure.
    void fetch(const std::string& url, const std::string& path, const std::string& range = {}, bool headFirst = false);
    // HEAD, then one GET per range ("0-8191"), each body read and dropped.
    void fetchRanges(const std::string& url, const std::vector<std::string>& ranges);

private:
    void perform(void* handle, const std::string& what);

    std::string caFile_;
};

}  // namespace bench
