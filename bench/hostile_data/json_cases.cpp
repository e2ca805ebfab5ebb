// The JSON readers and the local records (the certificate authority servers.json
// names among them), each at its cap: a document nested as deep as its cap allows,
// one wide object and one wide list; and the local records as a FIFO, a link, a
// 1 GiB sparse file and a folder.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "cloud/account.h"
#include "cloud/collection.h"
#include "cloud/device_settings.h"
#include "cloud/integration.h"
#include "cloud/kivara_map.h"
#include "cloud/notam_provider.h"
#include "cloud/sync_history.h"
#include "cloud/token_answer.h"
#include "cloud/upload_history.h"
#include "hostile_case.h"
#include "toolkit/off_loop.h"
#include "updater/log_manager.h"
#include "updater/settings.h"
#include "updater/uri_store.h"
#include "utils/declared_text.h"
#include "utils/json_reader.h"
#include "utils/quadrel_info.h"
#include "utils/record_file.h"
#include "utils/server_config.h"
#include "utils/volume_file.h"

namespace bench {

namespace {

using quenmar::ordered_json;

constexpr qint64 kServerCap = qint64(16) << 20;  // a document from a server

enum class Shape { deep, wideObject, wideList };

// A JSON document of about size bytes in the shape.
QByteArray document(Shape shape, qint64 size) {
    QByteArray text;
    text.reserve(size + 32);
    switch (shape) {
    case Shape::deep:
        text = QByteArray(size / 2, '[') + QByteArray(size / 2, ']');
        break;
    case Shape::wideObject:
        text = "{";
        for (int i = 0; text.size() < size - 24; ++i)
            text += (i ? ",\"m" : "\"m") + QByteArray::number(i) + "\":0";
        text += "}";
        break;
    case Shape::wideList:
        text = "[{}";
        while (text.size() < size - 4)
            text += ",{}";
        text += "]";
        break;
    }
    return text;
}

// The document as the text of a JSON string, for answers that carry one inside.
QByteArray quoted(const QByteArray& text) { return '"' + QByteArray(text).replace('"', "\\\"") + '"'; }

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void require(bool done, const QString& what) {
    if (!done)
        qFatal("cannot plant %s", qUtf8Printable(what));
}

const std::pair<const char*, Shape> kShapes[] = {
    {"deep", Shape::deep}, {"wide object", Shape::wideObject}, {"wide list", Shape::wideList}};

QString sized(const char* shape, qint64 bytes) {
    return QStringLiteral("%1, %2 MiB").arg(QLatin1String(shape), QString::number(double(bytes) / (1 << 20)));
}

// A reader of documents that came in whole from a server, as the program reads
// them: parsed off the loop, then taken apart on it.
struct AnswerReader {
    const char* name;
    // The answer around the hostile document.
    std::function<QByteArray(const QByteArray& hostile)> answer;
    std::function<QCoro::Task<>(const QByteArray& answer)> read;
};

// A reader of a file in a folder: a volume's, or the application's own.
struct FileReader {
    const char* name;
    const char* file;
    qint64 cap;
    std::function<QCoro::Task<>(QString path)> read;
    bool localRecord = false;  // also planted as a FIFO, a link, a sparse file and a folder
};

// A refused document raises in some readers; only time and memory count here.
QCoro::Task<> unlessRaises(QCoro::Task<> reading) {
    try {
        co_await std::move(reading);
    } catch (...) {
    }
}

// Tasks are named before they are awaited (see toolkit::awaitOffLoop).
QCoro::Task<std::optional<ordered_json>> parsed(const QByteArray& bytes) {
    auto parsing = quenmar::readJsonOffLoop(bytes);
    co_return co_await std::move(parsing);
}

// A text answer as the server sends it.
quenmar::DocumentAnswer textAnswer(const QByteArray& bytes) {
    quenmar::DocumentAnswer answer;
    answer.status = 200;
    answer.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    answer.body = bytes;
    return answer;
}

const std::vector<AnswerReader>& answerReaders() {
    static const std::vector<AnswerReader> readers = {
        {"account", [](const QByteArray& hostile) { return hostile; },
         [](const QByteArray& bytes) -> QCoro::Task<> {
             if (const auto json = co_await parsed(bytes))
                 quenmar::Account::fromJson(*json, QStringLiteral("abcdefghijklmnop"), 10, QStringLiteral("s"));
         }},
        {"device settings",
         [](const QByteArray& hostile) {
             return R"({"_embedded":{"rel:devices":[{"device_key":"k","settings":)" + quoted(hostile) + "}]}}";
         },
         [](const QByteArray& bytes) -> QCoro::Task<> {
             if (const auto json = co_await parsed(bytes)) {
                 auto reading = toolkit::awaitOffLoop(
                     [&json] { return quenmar::DeviceSettings::fromJson(QStringLiteral("k"), *json); });
                 co_await std::move(reading);
             }
         }},
        {"integrations", [](const QByteArray& hostile) { return R"({"integrations":)" + hostile + "}"; },
         [](const QByteArray& bytes) -> QCoro::Task<> {
             if (const auto json = co_await parsed(bytes)) {
                 auto reading = toolkit::awaitOffLoop([&json] { return quenmar::Integration::listFromJson(*json); });
                 co_await std::move(reading);
             }
         }},
        {"collections page",
         [](const QByteArray& hostile) {
             return R"({"total":1,"_embedded":{"http://api/rel/assets":)" + hostile + "}}";
         },
         [](const QByteArray& bytes) -> QCoro::Task<> {
             const auto json = co_await parsed(bytes);
             const ordered_json* items =
                 json ? quenmar::jsonMember(*json, {"_embedded", "http://api/rel/assets"}) : nullptr;
             if (items && items->is_array())
                 for (const ordered_json& item : *items)
                     quenmar::Collection::fromJson(item);
         }},
        {"map catalogue", [](const QByteArray& hostile) { return R"({"features":)" + hostile + "}"; },
         [](const QByteArray& bytes) -> QCoro::Task<> {
             auto parsing = quenmar::readDeclaredJson(textAnswer(bytes));
             const auto json = co_await std::move(parsing);
             const ordered_json* features = json ? quenmar::jsonMember(*json, {"features"}) : nullptr;
             if (features && features->is_array())
                 for (const ordered_json& feature : *features)
                     quenmar::KivaraMap::fromJson(feature);
         }},
        {"NOTAM descriptor", [](const QByteArray& hostile) { return hostile; },
         [](const QByteArray& bytes) -> QCoro::Task<> {
             auto reading = quenmar::NotamProvider::descriptor(textAnswer(bytes));
             co_await std::move(reading);
         }},
        {"URI store", [](const QByteArray& hostile) { return hostile; },
         [](const QByteArray& bytes) -> QCoro::Task<> {
             auto parsing = quenmar::readDeclaredJson(textAnswer(bytes));
             const auto json = co_await std::move(parsing);
             quenmar::UriStore::_fromJson(json ? *json : ordered_json::object());
         }},
        {"sign-in answer", [](const QByteArray& hostile) { return hostile; },
         [](const QByteArray& bytes) -> QCoro::Task<> {
             if (const auto json = co_await parsed(bytes))
                 quenmar::requiredText(*json, "access_token");
         }},
    };
    return readers;
}

// A reader that runs on the loop, as the device's text files are read.
std::function<QCoro::Task<>(QString)> onLoop(std::function<void(const QString&)> read) {
    return [read = std::move(read)](QString path) -> QCoro::Task<> {
        read(path);
        co_return;
    };
}

// servers.json where QUENMAR_SERVERS names it, as the start-up reads it.
quenmar::ServerConfig::Loaded readServers(const QString& path) {
    qputenv("QUENMAR_SERVERS", path.toUtf8());
    auto loaded = quenmar::ServerConfig::read();
    qunsetenv("QUENMAR_SERVERS");
    return loaded;
}

// The certificate authority at path, named by a servers.json beside it.
quenmar::ServerConfig::Loaded readAuthority(const QString& path) {
    const QString servers = path + QStringLiteral(".servers.json");
    require(write(servers, QByteArray::fromStdString(ordered_json{{"ca_certificate", path.toStdString()}}.dump())),
            servers);
    return readServers(servers);
}

// A reader that runs beside the loop, where place puts the read of path.
template <typename Place, typename Read>
QCoro::Task<> readBeside(Place place, Read read, QString path) {
    auto reading = place(path, [&read, &path] { return read(path); });
    co_await std::move(reading);
}

// On the pool, as the start-up and the uploads read the local records.
template <typename Read>
std::function<QCoro::Task<>(QString)> onPool(Read read) {
    const auto pool = [](const QString&, auto work) { return toolkit::awaitOffLoop(std::move(work)); };
    return [read, pool](QString path) { return readBeside(pool, read, std::move(path)); };
}

// In the queue of the volume whose record lies one folder below its root, as an
// analysis reads sync.json.
template <typename Read>
std::function<QCoro::Task<>(QString)> inVolumeQueue(Read read) {
    const auto queue = [](const QString& path, auto work) {
        return toolkit::awaitDeviceWork(QFileInfo(QFileInfo(path).path()).path(), std::move(work));
    };
    return [read, queue](QString path) { return readBeside(queue, read, std::move(path)); };
}

const std::vector<FileReader>& fileReaders() {
    static const std::vector<FileReader> readers = {
        {"settings.json", "settings.json", quenmar::record_caps::configuration,
         onPool([](const QString& path) { return quenmar::Settings::fromFile(path); }), true},
        {"servers.json", "servers.json", quenmar::record_caps::configuration, onPool(readServers), true},
        {"ca_certificate", "authority.pem", quenmar::record_caps::authority, onPool(readAuthority), true},
        {"Hist.json", "Hist.json", quenmar::record_caps::uploadHistory,
         onPool([](const QString& path) { return quenmar::UploadHistory::fromFile(path); }), true},
        {"sync.json", "Waypoints/sync.json", quenmar::volume_caps::record,
         inVolumeQueue([](const QString& path) { return quenmar::SyncHistory::fromFile(path); })},
        {"deviceInfo.fcf", "system/deviceInfo.fcf", quenmar::volume_caps::text, onLoop([](const QString& path) {
             try {
                 quenmar::QuadrelInfo().load(path);
             } catch (...) {  // a refused document raises; only time and memory count here
             }
         })},
    };
    return readers;
}

enum class Planted { fifo, link, sparse, folder };

bool plant(const QString& path, Planted kind) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (kind) {
    case Planted::fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Planted::link:
        return write(path + QStringLiteral(".target"), "{}") && QFile::link(path + QStringLiteral(".target"), path);
    case Planted::sparse: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(qint64(1) << 30);
    }
    case Planted::folder:
        return QDir().mkpath(path);
    }
    return false;
}

}  // namespace

std::vector<HostileCase> jsonCases() {
    std::vector<HostileCase> cases;
    for (const AnswerReader& reader : answerReaders()) {
        for (const auto& [shapeName, shape] : kShapes) {
            auto bytes = std::make_shared<QByteArray>();
            cases.push_back({QString::fromLatin1(reader.name), sized(shapeName, kServerCap),
                             [bytes, shape = shape, reader](const QString&) {
                                 // The hostile part as large as the whole answer may be.
                                 const QByteArray around = reader.answer("");
                                 *bytes = reader.answer(document(shape, kServerCap - around.size()));
                             },
                             [bytes, reader](const QString&) -> QCoro::Task<> {
                                 auto reading = unlessRaises(reader.read(*bytes));
                                 co_await std::move(reading);
                                 bytes->clear();
                             }});
        }
    }
    for (const FileReader& reader : fileReaders()) {
        for (const auto& [shapeName, shape] : kShapes) {
            cases.push_back({QString::fromLatin1(reader.name), sized(shapeName, reader.cap),
                             [reader, shape = shape](const QString& folder) {
                                 const QString path = QDir(folder).filePath(QLatin1String(reader.file));
                                 require(write(path, document(shape, reader.cap)), path);
                             },
                             [reader](const QString& folder) -> QCoro::Task<> {
                                 auto reading =
                                     unlessRaises(reader.read(QDir(folder).filePath(QLatin1String(reader.file))));
                                 co_await std::move(reading);
                             }});
        }
        if (!reader.localRecord)
            continue;
        const std::pair<const char*, Planted> planted[] = {{"FIFO", Planted::fifo},
                                                           {"link", Planted::link},
                                                           {"1 GiB sparse", Planted::sparse},
                                                           {"folder", Planted::folder}};
        for (const auto& [kindName, kind] : planted) {
            cases.push_back({QString::fromLatin1(reader.name), QString::fromLatin1(kindName),
                             [reader, kind = kind](const QString& folder) {
                                 const QString path = QDir(folder).filePath(QLatin1String(reader.file));
                                 require(plant(path, kind), path);
                             },
                             [reader](const QString& folder) -> QCoro::Task<> {
                                 auto reading =
                                     unlessRaises(reader.read(QDir(folder).filePath(QLatin1String(reader.file))));
                                 co_await std::move(reading);
                             }});
        }
    }
    return cases;
}

}  // namespace bench
