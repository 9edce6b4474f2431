#pragma once
// The editor's rules for template files and for paging through images, apart
// from any widget: template file names and the slot a new template takes in a
// full store, the stored-picture listing, and the Previous/Next steps of the
// recent-NG ring, the picture browser and the template slots.

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace templatestore {

// "<root>/cammer<camera + 1><detect + 1>" and the slot's "template<slot>.bmp" in it.
QString folder(const QString& root, int camera, int detect);
QString file(const QString& root, int camera, int detect, int slot);

// N of a file name "template<N>.bmp" written with decimal digits only;
// -1 for any other name ("template-1.bmp", "templateX.bmp", "template.bmp").
int slotOfName(const QString& name);

// The slot a new template takes when every slot of the detect is in use.
struct FullStoreChoice
{
    int slot = -1;       // -1: no slot (fewer than two slots)
    QString staleFile;   // a file left from a larger limit, to delete first
};
// Template files handed to the editor's store thread and not written or
// removed yet (absolute paths): the folder is taken as it will be.
struct PendingFiles
{
    QSet<QString> written; // the newest files of all
    QSet<QString> removed; // gone
};
// The oldest template file of the folder with a slot of 1 or more (template 0
// is never replaced; stray names do not count). A file whose slot is beyond
// the limit is deleted and the last slot replaced. With no such file, the
// lowest slot of 1 or more without a file.
FullStoreChoice fullStoreSlot(const QString& folder, int tempNum, const PendingFiles& pending = PendingFiles());

// ---- writes, run by the editor's store thread
// Removes a file; one that is not there counts as removed. False, with the
// reason, when it stayed.
bool removeFile(const QString& path, QString* error);
// Removes the template files of a folder but the first ("template*" files
// whose name does not hold "template0.bmp"), as the folder is when it runs.
bool removeAllButFirst(const QString& folder, QString* error);

// The "*.jpg" files of a folder (no links, no folders), newest first.
QStringList pictureList(const QString& folder);

// ---- Previous / Next
// The recent-NG ring of 10 frames with n frames stored so far.
int ringPrevious(int n, int position);
int ringNext(int n, int position);
// The picture browser: index i in block b of 100 pictures, of count pictures.
int picturePrevious(int i, int block, int count);
int pictureNext(int i, int block, int count);
// The next used template slot before (forward false) or after `index`,
// cyclically; `index` itself when no other slot is used.
int templateStep(const std::vector<int>& used, int index, bool forward);

// The range items of the picture browser: "1~100", "101~200", ... for
// count / 100 + 1 blocks.
QStringList rangeItems(int count);

// Modification time of a template file as the view shows it ("yyyy-MM-dd hh.mm.ss");
// empty when there is no such file.
QString fileTime(const QString& path);

} // namespace templatestore
