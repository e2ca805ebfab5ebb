#include "utils/zip_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <limits>

#include "toolkit/error.h"
#include "toolkit/refusal.h"

namespace quenmar {

namespace {

constexpr zip_uint64_t kBlockSize = 64 * 1024;

// The end of central directory record: signature, then the entry counts at 8 and 10.
constexpr qsizetype kEndRecordSize = 22;
constexpr qsizetype kLongestComment = 0xFFFF;
// Its ZIP64 form is found through a locator of 20 bytes right before it, whose
// offset 8 holds the record's place; the record holds the counts at 24 and 32.
constexpr qsizetype kLocatorSize = 20;
constexpr qsizetype kZip64RecordSize = 56;

quint64 le16(const QByteArray& bytes, qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); }
quint64 le64(const QByteArray& bytes, qsizetype at) { return qFromLittleEndian<quint64>(bytes.constData() + at); }
bool isAt(const QByteArray& bytes, qsizetype at, const char* signature) {
    return at >= 0 && at + 4 <= bytes.size() && std::memcmp(bytes.constData() + at, signature, 4) == 0;
}

// The count of entries that the ZIP64 end record before the end record at `end`
// claims; the largest number when it cannot be read, which no limit admits.
quint64 zip64Count(const QByteArray& bytes, qsizetype end) {
    const qsizetype locator = end - kLocatorSize;
    if (!isAt(bytes, locator, "PK\x06\x07"))
        return std::numeric_limits<quint64>::max();
    const quint64 record = le64(bytes, locator + 8);
    if (record > quint64(bytes.size() - kZip64RecordSize) || !isAt(bytes, qsizetype(record), "PK\x06\x06"))
        return std::numeric_limits<quint64>::max();
    return std::max(le64(bytes, qsizetype(record) + 24), le64(bytes, qsizetype(record) + 32));
}

// The largest count of entries that any end record in the archive's tail claims.
// libzip reads and keeps every entry of the central directory before it can be
// asked how many there are, so the count is taken from the bytes first.
quint64 claimedEntries(const QByteArray& bytes) {
    quint64 largest = 0;
    const qsizetype first = std::max<qsizetype>(0, bytes.size() - kEndRecordSize - kLongestComment);
    for (qsizetype at = bytes.size() - kEndRecordSize; at >= first; --at) {
        if (!isAt(bytes, at, "PK\x05\x06"))
            continue;
        const quint64 count = std::max(le16(bytes, at + 8), le16(bytes, at + 10));
        largest = std::max(largest, count == 0xFFFF ? zip64Count(bytes, at) : count);
    }
    return largest;
}

bool isUnixLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

}  // namespace

ZipArchive::ZipArchive(QByteArray bytes, Limits limits) : bytes_(std::move(bytes)) {
    if (claimedEntries(bytes_) > limits.entries)
        throw toolkit::Refusal(QStringLiteral("The archive holds more than %1 entries").arg(limits.entries));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &error);
    if (source)
        archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive_) {
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw toolkit::Error(QStringLiteral("Not a ZIP archive (%1)").arg(reason));
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count < 0 || quint64(count) > limits.entries) {
        zip_discard(archive_);
        throw toolkit::Refusal(QStringLiteral("The archive holds more than %1 entries").arg(limits.entries));
    }
    quint64 declared = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(archive_, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
        zip_stat_t stat;
        zip_stat_init(&stat);
        const bool sized = zip_stat_index(archive_, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE);
        Entry entry;
        entry.name = QString::fromUtf8(name ? name : "");
        entry.isFolder = entry.name.endsWith(QLatin1Char('/'));
        entry.isSymbolicLink = isUnixLink(archive_, zip_uint64_t(index));
        // An entry without a size has none to be held to: it counts as too large.
        entry.size = sized ? stat.size : std::numeric_limits<quint64>::max();
        // Held at one past the limit once beyond it, so the sum cannot wrap.
        declared = entry.size > limits.declaredBytes || declared + entry.size > limits.declaredBytes
                       ? limits.declaredBytes + 1
                       : declared + entry.size;
        entries_.push_back(std::move(entry));
    }
    if (declared > limits.declaredBytes) {
        zip_discard(archive_);
        throw toolkit::Refusal(
            QStringLiteral("The archive's entries declare more than %1 bytes").arg(limits.declaredBytes));
    }
}

ZipArchive::~ZipArchive() { zip_discard(archive_); }

ZipArchive::EntryReader ZipArchive::read(std::size_t index) const { return EntryReader(*this, index); }

ZipArchive::EntryReader::EntryReader(const ZipArchive& archive, std::size_t index)
    : entry_(archive.entries_.at(index)), file_(zip_fopen_index(archive.archive_, index, 0)) {
    if (!file_)
        throw toolkit::Error(QStringLiteral("Cannot open %1 in the archive (%2)")
                                 .arg(entry_.name, QString::fromUtf8(zip_strerror(archive.archive_))));
}

ZipArchive::EntryReader::EntryReader(EntryReader&& other) noexcept
    : entry_(other.entry_), file_(std::exchange(other.file_, nullptr)), read_(other.read_) {}

ZipArchive::EntryReader::~EntryReader() {
    if (file_)
        zip_fclose(file_);
}

std::optional<QByteArray> ZipArchive::EntryReader::next() {
    // One byte more than declared is asked for, so content beyond is seen at once.
    const zip_uint64_t wanted = std::min<quint64>(kBlockSize, entry_.size - read_ + 1);
    QByteArray block(qsizetype(wanted), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file_, block.data(), wanted);
    if (got < 0)
        throw toolkit::Error(
            QStringLiteral("Cannot decompress %1 (%2)").arg(entry_.name, QString::fromUtf8(zip_file_strerror(file_))));
    read_ += quint64(got);
    if (read_ > entry_.size)
        throw toolkit::Error(QStringLiteral("%1 is longer than its archive declares").arg(entry_.name));
    if (got == 0)
        return std::nullopt;
    block.truncate(qsizetype(got));
    return block;
}

}  // namespace quenmar
