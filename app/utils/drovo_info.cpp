#include "utils/drovo_info.h"

#include <QStringList>
#include <QXmlStreamReader>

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

// What the settings document holds under its first "drovo1" element.
struct SerialElement {
    bool deviceFound = false;
    bool serialFound = false;
    QString text;  // all text inside the first "serial" child, nested elements included
};

// Deeper than any settings file a device writes; a deeper one is refused as malformed
// before its nesting costs memory.
constexpr int kDeepestNesting = 256;

// Reads the document as a stream, without recursion and within the nesting above. The
// whole document is read, so a malformed part after the serial raises as well. Names
// are compared as written (prefix included), and text of white space alone outside
// CDATA does not count.
SerialElement findSerial(const QString& document, const QString& file) {
    QXmlStreamReader xml(document);
    xml.setNamespaceProcessing(false);
    SerialElement found;
    int depth = 0;
    int deviceDepth = -1;  // while inside the first drovo1
    int serialDepth = -1;  // while inside its first serial
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > kDeepestNesting) {
                xml.raiseError(QStringLiteral("Elements nested deeper than %1 levels").arg(kDeepestNesting));
                break;
            }
            if (!found.deviceFound && xml.qualifiedName() == QLatin1String("drovo1")) {
                found.deviceFound = true;
                deviceDepth = depth;
            } else if (deviceDepth >= 0 && depth == deviceDepth + 1 && !found.serialFound &&
                       xml.qualifiedName() == QLatin1String("serial")) {
                found.serialFound = true;
                serialDepth = depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == serialDepth)
                serialDepth = -1;
            if (depth == deviceDepth)
                deviceDepth = -1;
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (serialDepth >= 0 && (xml.isCDATA() || !xml.isWhitespace()))
                found.text += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        throw toolkit::Error(QStringLiteral("Malformed settings file %1: %2 at line %3")
                                 .arg(file, xml.errorString(), QString::number(xml.lineNumber())));
    return found;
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
    const SerialElement element = findSerial(*text, settingsFile);
    if (!element.deviceFound)
        throw toolkit::Error(QStringLiteral("No element drovo1 in %1").arg(settingsFile));
    if (!element.serialFound)
        throw toolkit::Error(QStringLiteral("No element serial in %1").arg(settingsFile));
    serial = readDecimal(element.text);
}

}  // namespace quenmar
