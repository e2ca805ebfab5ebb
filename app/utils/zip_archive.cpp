#include "utils/zip_archive.h"

#include <sys/stat.h>
#include <zip.h>

#include "toolkit/error.h"

namespace quenmar {

namespace {

constexpr zip_uint64_t kBlockSize = 64 * 1024;

struct CloseEntry {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool isUnixLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

}  // namespace

ZipArchive::ZipArchive(QByteArray bytes) : bytes_(std::move(bytes)) {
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
    for (zip_int64_t index = 0; index < count; ++index) {
        const char* name = zip_get_name(archive_, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
        Entry entry;
        entry.name = QString::fromUtf8(name ? name : "");
        entry.isFolder = entry.name.endsWith(QLatin1Char('/'));
        entry.isSymbolicLink = isUnixLink(archive_, zip_uint64_t(index));
        entries_.push_back(std::move(entry));
    }
}

ZipArchive::~ZipArchive() { zip_discard(archive_); }

void ZipArchive::read(std::size_t index, const std::function<void(const QByteArray& block)>& sink) const {
    const QString& name = entries_.at(index).name;
    const std::unique_ptr<zip_file_t, CloseEntry> file(zip_fopen_index(archive_, index, 0));
    if (!file)
        throw toolkit::Error(
            QStringLiteral("Cannot open %1 in the archive (%2)").arg(name, QString::fromUtf8(zip_strerror(archive_))));
    QByteArray block(qsizetype(kBlockSize), Qt::Uninitialized);
    for (;;) {
        const zip_int64_t read = zip_fread(file.get(), block.data(), kBlockSize);
        if (read < 0)
            throw toolkit::Error(QStringLiteral("Cannot decompress %1 (%2)")
                                     .arg(name, QString::fromUtf8(zip_file_strerror(file.get()))));
        if (read == 0)
            return;
        sink(block.left(qsizetype(read)));
    }
}

}  // namespace quenmar
