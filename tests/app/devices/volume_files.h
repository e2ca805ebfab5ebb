#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtEndian>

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

inline void writeTavri(const QString& root, qint32 serial, qint32 type) { write(root, "TAVRI.nav", tavriNav(serial, type)); }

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

}  // namespace volume_files
