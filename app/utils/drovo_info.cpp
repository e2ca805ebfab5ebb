#include "utils/drovo_info.h"

#include <QStringList>
#include <pugixml.hpp>

#include <cstring>

#include "toolkit/error.h"
#include "utils/device_file.h"
#include "utils/volume_file.h"

namespace quenmar {

namespace {

// The number after the line's first lower-case "v" ("Application v2.31" gives 2.31).
std::optional<double> versionOfLine(const QString& line) {
    const qsizetype v = line.indexOf(QLatin1Char('v'));
    if (v < 0)
        return std::nullopt;
    bool ok = false;
    const double version = line.mid(v + 1).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(version) : std::nullopt;
}

bool isElementNamed(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// All text inside an element, nested elements included, in document order. A
// walk instead of a recursion: a hostile file may nest elements very deeply.
QString textContent(const pugi::xml_node& element) {
    QString text;
    for (pugi::xml_node node = element.first_child(); node;) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += QString::fromUtf8(node.value());
        if (node.type() == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != element && !node.next_sibling())
            node = node.parent();
        if (node == element)
            break;
        node = node.next_sibling();
    }
    return text;
}

std::optional<qint64> readDecimal(const QString& text) {
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

}  // namespace

bool DrovoInfo::load(const QString& uniqueFile, const QString& settingsFile) {
    if (!loadVersions(uniqueFile))
        return false;
    if (!settingsFile.isEmpty())
        loadSerial(settingsFile);
    return true;
}

bool DrovoInfo::loadVersions(const QString& uniqueFile) {
    const std::optional<QString> text = readDeviceTextFile(uniqueFile, volume_caps::text);
    if (!text || text->isEmpty())
        return false;
    // The last matching line decides, even when it carries no readable version.
    for (const QString& line : text->split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("Bootloader")))
            bootloaderVersion = versionOfLine(line);
        if (line.contains(QStringLiteral("Application")))
            applicationVersion = versionOfLine(line);
    }
    return bootloaderVersion && applicationVersion;
}

void DrovoInfo::loadSerial(const QString& settingsFile) {
    const std::optional<QString> text = readDeviceTextFile(settingsFile, volume_caps::xml);
    if (!text || text->isEmpty())
        return;
    const QByteArray utf8 = text->toUtf8();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(utf8.constData(), utf8.size(), pugi::parse_default,
                                                               pugi::encoding_utf8);
    if (!parsed)
        throw toolkit::Error(QStringLiteral("Malformed settings file %1: %2 at offset %3")
                                 .arg(settingsFile, QString::fromUtf8(parsed.description()))
                                 .arg(parsed.offset));
    const pugi::xml_node device = document.find_node([](const pugi::xml_node& node) { return isElementNamed(node, "drovo1"); });
    if (!device)
        throw toolkit::Error(QStringLiteral("No element drovo1 in %1").arg(settingsFile));
    const pugi::xml_node serialElement = device.find_child([](const pugi::xml_node& node) { return isElementNamed(node, "serial"); });
    if (!serialElement)
        throw toolkit::Error(QStringLiteral("No element serial in %1").arg(settingsFile));
    serial = readDecimal(textContent(serialElement));
}

}  // namespace quenmar
