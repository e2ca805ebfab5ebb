/*
 * Writes the download server's files under one root and points the simulator and a servers file at
 * them. filesOf gives each server path a seed and a size, and adds the map only when asked. The
 * constructor writes deterministic bytes for each path under root. content() maps the same paths
 * to those files in the simulator's default content, so it relies on the constructor having
 * written them. serversFileWithDownloads copies the simulator's servers file with only
 * download_url replaced.
 */
#include "served_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "scenarios.h"
#include "sim/deterministic_bytes.h"
#include "sim/simulator.h"

namespace bench {

namespace {

// Path on the download server -> seed and size.
std::map<std::string, std::pair<std::uint32_t, qint64>> filesOf(bool withMap) {
    std::map<std::string, std::pair<std::uint32_t, qint64>> files = {{installerPath, {1, installerSize}}};
    if (withMap)
        files[mapPath] = {2, mapSize};
    return files;
}

QString fileUnder(const QString& root, const std::string& path) {
    // mid(1) drops the path's first character, so a path that starts with a slash joins under
    // root; QDir::filePath would return an absolute path unchanged.
    return QDir(root).filePath(QString::fromStdString(path).mid(1));
}

}  // namespace

ServedFiles::ServedFiles(const QString& root, bool withMap) : root_(root), withMap_(withMap) {
    for (const auto& [path, made] : filesOf(withMap_)) {
        const QString file = fileUnder(root_, path);
        QDir().mkpath(QFileInfo(file).path());
        quenmar::sim::DeterministicBytes::write(made.first, std::uint64_t(made.second), file.toStdString());
    }
}

quenmar::sim::MakerContent ServedFiles::content() const {
    quenmar::sim::MakerContent content = quenmar::sim::MakerContent::defaults();
    for (const auto& [path, made] : filesOf(withMap_))
        content.downloads[path].path = fileUnder(root_, path).toStdString();
    return content;
}

QString ServedFiles::serversFileWithDownloads(const quenmar::sim::Simulator& simulator, const QString& url,
                                              const QString& path) {
    QFile in(QString::fromStdString(simulator.serversFile().string()));
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the simulator's servers file");
    // A file that is not valid JSON gives an empty object here, so the copy then holds
    // download_url alone.
    QJsonObject servers = QJsonDocument::fromJson(in.readAll()).object();
    servers[QStringLiteral("download_url")] = url;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(QJsonDocument(servers).toJson()) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

}  // namespace bench
