#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace bench {

// A volume that writes 10 MB/s (slow_volume.sh): an ext4 file system on a loop device,
// made with the files of a folder and left unmounted. Undone by the destructor, or by
// the script itself once this process has ended, however it ended.
class SlowVolume {
public:
    // Null when this machine cannot make one; why is in skipped.
    static std::unique_ptr<SlowVolume> make(const QString& image, const QString& files, QString& skipped);
    ~SlowVolume();
    SlowVolume(const SlowVolume&) = delete;
    SlowVolume& operator=(const SlowVolume&) = delete;

    // "/dev/loop0"
    const QString& device() const { return device_; }
    // Its device number, "7:0"
    const QString& number() const { return number_; }
    // Whether nothing holds the device any more: no file system on it is mounted or
    // still being written back as its unmount ends.
    bool isFree() const;

private:
    SlowVolume() = default;

    QProcess script_;
    QString device_;
    QString number_;
};

}  // namespace bench
