/*
 * Names the request paths the simulated maker servers answer, grouped by the server that publishes
 * them. They are compile-time string views shared by the content defaults and the servers. The
 * download-server paths also serve as the keys of MakerContent::downloads in the defaults, so a
 * path changed here moves both the route and its file.
 */
#pragma once

#include <string_view>

namespace quenmar::sim {

// Where the maker's servers publish what the app fetches.
struct MakerPaths {
    // web server
    static constexpr std::string_view versionTable = "/current_versions.tmpl";
    static constexpr std::string_view newsFeed = "/feed/";
    static constexpr std::string_view productPage = "/products/quenmar-updater/";
    static constexpr std::string_view pairingArticle = "/2019/04/kivara-my-devices";
    // download server
    static constexpr std::string_view tavriInstaller = "/tavri_all/UpdateTavri.exe";
    static constexpr std::string_view tavriShellInstaller = "/tavri_shell/UpdateTavri.exe";
    static constexpr std::string_view drovoFirmware = "/drovo/drovo.zfw";
    static constexpr std::string_view quadrelFirmware = "/quadrel/rig/QuadrelRig.upg";
    static constexpr std::string_view windowsInstaller = "/updater/qusetup.exe";
    static constexpr std::string_view uriStore = "/updater/uri_store.json";
    static constexpr std::string_view mailConfiguration = "/bugreport/info.dart.dat";
    // cache server
    static constexpr std::string_view airportArchive = "/airports/airports.zip";
    // The digest sits beside the archive it describes, at the archive's path plus ".md5".
    static constexpr std::string_view airportDigest = "/airports/airports.zip.md5";
    // The Tavri-family and Drovo lists differ only by the extra "drovo" folder.
    static constexpr std::string_view tavriAirspaceList = "/airspace/airspaces.txt";
    static constexpr std::string_view drovoAirspaceList = "/airspace/drovo/airspaces.txt";
    // help server
    static constexpr std::string_view connectionArticle =
        "/article/201-problem-tavri-will-not-connect-to-pc-usb-connection-not-working";
    static constexpr std::string_view firmwareArticle = "/article/198-firmware-updates";
};

}  // namespace quenmar::sim
