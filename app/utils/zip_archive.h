#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct zip;

namespace quenmar {

// A ZIP archive held in memory. Entries are decompressed one at a time, block by
// block, so a large entry never sits in memory whole.
class ZipArchive {
public:
    struct Entry {
        QString name;  // as stored: folders end with "/"
        bool isFolder = false;
        bool isSymbolicLink = false;  // a link made on Unix, stored as its target's path
    };

    // Raises toolkit::Error when the bytes are not a ZIP archive.
    explicit ZipArchive(QByteArray bytes);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    const std::vector<Entry>& entries() const { return entries_; }
    // Hands the uncompressed content of the entry at index to sink in blocks; raises
    // toolkit::Error when the entry cannot be decompressed or its checksum fails.
    void read(std::size_t index, const std::function<void(const QByteArray& block)>& sink) const;

private:
    QByteArray bytes_;  // the archive reads from these
    zip* archive_ = nullptr;
    std::vector<Entry> entries_;
};

}  // namespace quenmar
