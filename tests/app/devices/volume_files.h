#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <sys/stat.h>

#include <stdexcept>
#include <vector>

// Writes the description files of the three device families into a test volume.
namespace volume_files {

inline void write(const QString& root, const QString& relativePath, const QByteArray& bytes) {
    const QString path = QDir(root).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The binary device info file of a Tavri: tags, serial and type code, little-endian.
inline QByteArray tavriNav(qint32 serial, qint32 type) {
    QByteArray bytes("TAVRSERN");
    qint32 le = qToLittleEndian(serial);
    bytes.append(reinterpret_cast<const char*>(&le), 4);
    bytes.append("VERS");
    le = qToLittleEndian(type);
    bytes.append(reinterpret_cast<const char*>(&le), 4);
    return bytes;
}

inline void writeTavri(const QString& root, qint32 serial, qint32 type) {
    write(root, "TAVRI.nav", tavriNav(serial, type));
}

inline void writeDrovoInfo(const QString& root, const QByteArray& text = "Bootloader v1.05\r\nApplication v2.31\r\n") {
    write(root, "info.txt", text);
}

inline QByteArray drovoSettings(const QByteArray& serial) {
    return "<?xml version=\"1.0\"?>\n<settings><drovo1><serial>" + serial + "</serial></drovo1></settings>\n";
}

inline void writeQuadrel(const QString& root, const QByteArray& json) { write(root, "system/deviceInfo.fcf", json); }

inline QByteArray quadrelJson(const QByteArray& firmware, const QByteArray& serial) {
    return "{\"Model\": \"Quadrel\", \"Firmware version\": " + firmware + ", \"Serial number\": " + serial + "}";
}

// What a hostile volume may hold in place of a description file: something that
// blocks an open, one that fills the memory, or a way to read a file elsewhere.
enum class Hostile { fifo, linkOutside, sparse2GiB };
inline const std::vector<std::pair<const char*, Hostile>> hostileKinds = {
    {"FIFO", Hostile::fifo}, {"link out of the volume", Hostile::linkOutside}, {"2 GiB sparse", Hostile::sparse2GiB}};

// A volume that holds hostile files in place of description files, with a folder
// beside it for the targets of its links.
class HostileVolume {
public:
    QString path() const { return volume_.path(); }
    QString filePath(const QString& relativePath) const { return volume_.filePath(relativePath); }

    // Puts a hostile file at relativePath. A link's target lies outside the volume
    // and holds validContent, so a reader that follows it would succeed.
    void plant(const QString& relativePath, Hostile kind, const QByteArray& validContent) {
        const QString path = volume_.filePath(relativePath);
        const QString outsideFile = outside_.filePath(QFileInfo(relativePath).fileName());
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        bool made = false;
        switch (kind) {
        case Hostile::fifo:
            made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
            break;
        case Hostile::linkOutside: {
            QFile target(outsideFile);
            made = target.open(QIODevice::WriteOnly) && target.write(validContent) == validContent.size();
            target.close();
            made = made && QFile::link(outsideFile, path);
            break;
        }
        case Hostile::sparse2GiB: {
            QFile file(path);
            made = file.open(QIODevice::WriteOnly) && file.write(validContent) == validContent.size() &&
                   file.resize(qint64(2) << 30);
            break;
        }
        }
        if (!made)
            throw std::runtime_error("cannot plant a hostile file at " + path.toStdString());
    }

private:
    QTemporaryDir volume_;
    QTemporaryDir outside_;
};

}  // namespace volume_files
