#pragma once
// Stand-in USB disks for sandbox tests: an image file on the sandbox's tmpfs,
// attached to a loop device by this helper and mounted only inside the
// sandbox's private mount namespace. The helper works only on the device it
// attached itself (checked by the backing file's inode before every step),
// refuses to run outside the sandbox, and unmounts and detaches in its
// destructor.
//
//     LoopDisk stick;
//     QVERIFY2(LoopDisk::makeImage(img, 16, "ext4", uuid, "STICK", &err), qPrintable(err));
//     QVERIFY2(stick.attach(img, &err), qPrintable(err));   // stick.device(): "/dev/loopN"
//
// Tests whose machine refuses loop devices exit with 77 (skipped) through
// CORVANE_LOOPDISK_TEST_MAIN, after entering the sandbox.

#include "corvanesandbox.h"

#include <QString>
#include <QStringList>

#include <memory>

#include <sys/types.h>

class LoopDisk
{
public:
    LoopDisk();
    ~LoopDisk();
    LoopDisk(const LoopDisk&) = delete;
    LoopDisk& operator=(const LoopDisk&) = delete;

    // Whether loop devices can be attached here (inside the sandbox); else why not.
    static bool available(QString* reason);

    // Writes an image file of sizeMiB with a file system: "ext4" (with the
    // given UUID) or "ntfs" (its serial is chosen by mkntfs; read it back
    // with uuidOf).
    static bool makeImage(const QString& path, int sizeMiB, const QString& fsType, const QString& uuid,
                          const QString& label, QString* error);
    // The UUID blkid reads from an image file or device.
    static QString uuidOf(const QString& path);

    // Attaches the image to a free loop device. Refused outside the sandbox.
    bool attach(const QString& image, QString* error);
    // Unmounts what this namespace mounted from the device and detaches it
    // (only while it still holds this helper's image).
    bool detach(QString* error = nullptr);
    bool isAttached() const { return !m_device.isEmpty(); }
    QString device() const { return m_device; }
    QString image() const { return m_image; }
    // A block-device node of the same device under another name (e.g. a tmpfs
    // "sdx2"), removed again with the helper.
    bool makeNode(const QString& path, QString* error);

    // Mounts the device (or one of its nodes) at point with the options.
    bool mount(const QString& point, const QString& options, QString* error, const QString& node = QString());
    // Unmounts every mount of the device in this namespace.
    void unmountAll();
    // The mount points of the device in this namespace, as the mount table lists them.
    QStringList mountPoints() const;
    // Fails all further I/O of the file system mounted at point, as a pulled
    // stick does (xfs_io's shutdown); point must hold this device.
    bool shutdown(const QString& point, QString* error);

    // Freezes the file system mounted at point (it must hold this device) as
    // fsfreeze does: every write waits, as on a disk that stalls, until
    // thaw(). It thaws by itself at the latest after deadlineMs, and when the
    // calling thread ends (a watchdog process: a test that hangs on the
    // frozen disk, or dies, still leaves it thawed), and before the helper
    // unmounts or goes. A frozen file system outlives its mounts, so nothing
    // of this namespace may end frozen. Call it from the test's main thread.
    bool freeze(const QString& point, int deadlineMs, QString* error);
    void thaw();
    // Frozen now: false once thawed, by thaw() or by the watchdog.
    bool isFrozen() const;

private:
    bool stillOurs() const;
    bool isOurSource(const QString& source) const;

    struct Freeze;
    std::unique_ptr<Freeze> m_freeze;

    QString m_image;
    QString m_device;
    QStringList m_nodes;
    ino_t m_inode = 0;
    dev_t m_fileDev = 0;
    dev_t m_rdev = 0;
};

// main() of a test that needs loop devices: enters the sandbox, then exits
// with 77 (skipped) when no loop device can be attached.
#define CORVANE_LOOPDISK_TEST_MAIN_WITH(AppClass, TestObject)                                                      \
    int main(int argc, char* argv[])                                                                              \
    {                                                                                                             \
        const int outside = CorvaneSandbox::enter(argc, argv);                                                    \
        if (outside >= 0)                                                                                         \
            return outside;                                                                                       \
        QString reason;                                                                                           \
        if (!LoopDisk::available(&reason)) {                                                                      \
            fprintf(stderr, "SKIP: no loop devices here: %s\n", qPrintable(reason));                            \
            return 77;                                                                                            \
        }                                                                                                         \
        AppClass app(argc, argv);                                                                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                  \
        TestObject tc;                                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                \
        return TestMain::exec(&tc, argc, argv);                                                                   \
    }

#define CORVANE_LOOPDISK_TEST_MAIN(TestObject) CORVANE_LOOPDISK_TEST_MAIN_WITH(QCoreApplication, TestObject)
