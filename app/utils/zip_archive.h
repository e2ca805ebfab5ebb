#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct zip;
struct zip_file;

namespace quenmar {

// A ZIP archive held in memory. Entries are decompressed one at a time, block by
// block, so a large entry never sits in memory whole.
class ZipArchive {
public:
    struct Entry {
        QString name;  // as stored: folders end with "/"
        bool isFolder = false;
        bool isSymbolicLink = false;  // a link made on Unix, stored as its target's path
        quint64 size = 0;             // the uncompressed size the archive declares
    };

    // What an archive may hold before anything of it is decoded further.
    struct Limits {
        std::size_t entries;    // of any kind, folders included
        quint64 declaredBytes;  // the declared sizes of all entries added up
    };

    // An entry's content, block after block; stops with an error where the content
    // goes past the size its entry declares.
    class EntryReader {
    public:
        EntryReader(EntryReader&&) noexcept;
        ~EntryReader();
        // The next block; absent at the end. Raises toolkit::Error when the entry
        // cannot be decompressed, fails its checksum or is longer than declared.
        std::optional<QByteArray> next();

    private:
        friend class ZipArchive;
        EntryReader(const ZipArchive& archive, std::size_t index);

        const Entry& entry_;
        zip_file* file_;
        quint64 read_ = 0;
    };

    // Raises toolkit::Error when the bytes are not a ZIP archive or the archive goes
    // beyond limits (its count of entries is checked before libzip reads them).
    ZipArchive(QByteArray bytes, Limits limits);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    const std::vector<Entry>& entries() const { return entries_; }
    // The archive must outlive the reader.
    EntryReader read(std::size_t index) const;

private:
    QByteArray bytes_;  // the archive reads from these
    zip* archive_ = nullptr;
    std::vector<Entry> entries_;
};

}  // namespace quenmar
