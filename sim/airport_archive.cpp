/*
 * Builds a ZIP archive in memory with libzip. The archive is opened over an empty buffer source,
 * and each entry is added as a directory or a file with the fixed time. Once zip_close has written
 * the archive, the buffer is read back into a string. Any libzip failure throws runtime_error
 * through check. digestText puts the archive's MD5 and the name airports.zip on one line in
 * md5sum's format.
 */
#include "sim/airport_archive.h"

#include <zip.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "sim/digest.h"

namespace quenmar::sim {

namespace {

constexpr time_t entryTime = 1622534400;  // 2021-06-01

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("airport archive: ") + what);
}

}  // namespace

std::string AirportArchive::zip(const std::vector<ArchiveEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    check(buffer != nullptr, "buffer");
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        throw std::runtime_error("airport archive: open");
    }
    zip_source_keep(buffer);  // it must outlive zip_close, which writes into it
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keeper(buffer, zip_source_free);

    for (const ArchiveEntry& entry : entries) {
        zip_int64_t index = -1;
        // A name ending in '/' is a directory: "maps/" is added through zip_dir_add as "maps".
        if (!entry.name.empty() && entry.name.back() == '/') {
            index = zip_dir_add(archive, entry.name.substr(0, entry.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The source points into entry.content without copying or freeing it, so the entries
            // must outlive zip_close, which happens within this call.
            zip_source_t* data = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
            check(data != nullptr, "entry");
            // ZIP_FL_OVERWRITE lets a later entry with the same name replace an earlier one
            // instead of failing. A source the archive refused is still ours, so it is freed.
            index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0)
                zip_source_free(data);
        }
        check(index >= 0, "entry");
        // Every entry gets the same time, which is what makes the bytes repeatable.
        check(zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), entryTime, 0) == 0, "entry time");
    }
    check(zip_close(archive) == 0, "close");

    // The buffer now holds the written archive. Its size comes from seeking to the end, and it is
    // read from the start.
    check(zip_source_open(buffer) == 0, "read");
    check(zip_source_seek(buffer, 0, SEEK_END) == 0, "read");
    const zip_int64_t size = zip_source_tell(buffer);
    check(size >= 0 && zip_source_seek(buffer, 0, SEEK_SET) == 0, "read");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    check(zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size)) == size, "read");
    zip_source_close(buffer);
    return bytes;
}

std::string AirportArchive::digestText(const std::string& archive) {
    return Digest::md5Hex(archive) + "  airports.zip\n";
}

}  // namespace quenmar::sim
