#pragma once
// What the camera views hold in memory, buffer by buffer, for the memory
// figures of the benchmarks: the sizes of the buffers that exist now (an
// unallocated slot costs nothing), summed over the given views, and the
// malloc figures that explain the rest of the resident size. Header only: its
// users link the view and recogniser layers.

#include "cammerrecongnize.h"
#include "cammersingleton.h"
#include "cammerwidget.h"
#include "failimages.h"
#include "residentsize.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace viewmemory {

// Bytes per buffer name, in the order the names were first met.
class Breakdown
{
public:
    void add(const std::string& name, size_t bytes)
    {
        if (m_bytes.find(name) == m_bytes.end())
            m_order.push_back(name);
        m_bytes[name] += bytes;
    }
    size_t total() const
    {
        size_t n = 0;
        for (const auto& e : m_bytes)
            n += e.second;
        return n;
    }
    // One line per buffer: MB over all views and per camera.
    void print(const char* title, int cameras) const
    {
        const double per = cameras > 0 ? cameras : 1;
        printf("%s: buffers of %d camera views, MB per camera (all cameras)\n", title, cameras);
        for (const std::string& name : m_order) {
            const double mb = m_bytes.at(name) / 1048576.0;
            if (mb >= 0.05)
                printf("  %-44s %7.1f (%7.1f)\n", name.c_str(), mb / per, mb);
        }
        printf("  %-44s %7.1f (%7.1f)\n", "sum", total() / 1048576.0 / per, total() / 1048576.0);
    }

    // Pixel buffers already counted (shared ones count once, over all views).
    std::set<const void*> seen;

private:
    std::vector<std::string> m_order;
    std::map<std::string, size_t> m_bytes;
};

inline size_t matBytes(const cv::Mat& m)
{
    return m.empty() ? 0 : m.total() * m.elemSize();
}

// A matrix counted once however many slots share its pixels.
inline void addShared(Breakdown& b, const std::string& name, const cv::Mat& m)
{
    if (!m.empty() && m.u && b.seen.insert(m.u).second)
        b.add(name, m.u->size);
}

inline void addRecogniser(Breakdown& b, const CammerRecong& r)
{
    for (const cv::Mat& m : r.checkMask)
        addShared(b, "recogniser checkMask", m);
    for (int d = 0; d < CAMMER_DETECTS; ++d) {
        for (int i = 0; i < CAMMER_ROIS; ++i) {
            b.add("recogniser defect matchers", r.grayMatch[d][i].MemoryBytes());
            b.add("recogniser similarity matchers", r.surf[d][i].MemoryBytes());
            size_t features = 0;
            for (const AiFeatureMap& f : r.aiTemplateFeatures[d][i])
                for (const std::vector<float>& cell : f)
                    features += cell.size() * sizeof(float);
            b.add("recogniser AI template features", features);
        }
        b.add("recogniser position models and spectra", r.shapeFinder[d].MemoryBytes());
    }
}

inline void addView(Breakdown& b, CammerWidget& v)
{
    b.add("grabFrame", v.grabFrame.capacity());
    b.add("algoFrame", v.algoFrame.capacity());
    b.add("displayBuffer", v.displayBuffer.capacity());
    b.add("paintBuffer", v.paintBuffer.capacity());
    // the worker's view-size picture (rewritten by the worker while it runs)
    if (!v.viewFrame().running())
        b.add("view picture (view size)", static_cast<size_t>(v.viewFrame().image().sizeInBytes()));
    b.add("planeBuffer", v.planeBuffer.capacity());
    b.add("failMask", v.failMask.capacity());
    for (const std::vector<unsigned char>& m : v.ignoreMasks)
        b.add("ignoreMasks", m.capacity());
    for (const auto& detectSlots : v.templateImages)
        for (const std::vector<unsigned char>& t : detectSlots)
            b.add("templateImages", t.capacity());
    for (int d = 0; d < CAMMER_DETECTS; ++d)
        for (int r = 0; r < CAMMER_ROIS; ++r)
            addShared(b, "roiMasks", v.roiMasks[d][r]);
    for (int d = 0; d < CAMMER_DETECTS; ++d)
        for (int r = 0; r < CAMMER_ROIS; ++r)
            addShared(b, "editRoiMasks (apart from roiMasks)", v.editRoiMasks[d][r]);
    for (const auto& ring : v.recentFrames)
        for (const std::vector<unsigned char>& f : ring)
            b.add("recentFrames", f.capacity());
    {
        QMutexLocker lock(pMutexSaveFail);
        for (int d = 0; d < CAMMER_DETECTS; ++d)
            for (int slot = 0; slot < 2; ++slot) {
                const int i = failImageIndex(v.cameraIndex, d, slot);
                if (i >= 0)
                    b.add("fail-image slots", gFailImageBytes[i]);
            }
    }
    // The view and the parameter sets are large objects of which only the
    // pages in use are resident.
    b.add("view object (results, rects), resident", residentBytesOf(&v, sizeof(CammerWidget)));
    b.add("parameter sets (saved and edit), resident",
          (v.savedParams ? residentBytesOf(v.savedParams.get(), sizeof(CammerSingleton)) : 0) +
              (v.editParams ? residentBytesOf(v.editParams.get(), sizeof(CammerSingleton)) : 0));
    if (auto* r = dynamic_cast<ViewRecogniserOf<CammerRecong>*>(v.recogniser.get())) {
        b.add("recogniser object", sizeof(*r));
        addRecogniser(b, r->r);
    }
}

inline Breakdown ofViews(const std::vector<CammerWidget*>& views)
{
    Breakdown b;
    for (CammerWidget* v : views)
        if (v)
            addView(b, *v);
    return b;
}

// The malloc heap: bytes in use, bytes free but kept (in the arenas and in
// the main heap's top), and the number of arenas; for comparison with the
// resident size.
inline void printHeap(const char* title)
{
    const struct mallinfo2 m = mallinfo2();
    printf("%s: malloc in use %.1f MB (of it mmapped %.1f MB), free but kept %.1f MB (top %.1f MB)\n", title,
           (m.uordblks + m.hblkhd) / 1048576.0, m.hblkhd / 1048576.0, m.fordblks / 1048576.0,
           m.keepcost / 1048576.0);
}

// The resident figures of a process before its camera views were built.
struct Baseline
{
    long residentKb = ::residentKb();
    long anonKb = ::residentAnonKb();
};

// Memory per camera now, over the baseline: the whole resident size, and
// its anonymous part less the frames the camera plug-in keeps (pluginBytes,
// all cameras): the figure of the camera views themselves, which the pages
// of library code touched meanwhile do not blur. Then the views' buffers and
// the malloc heap; with trim, the anonymous figure again after malloc has
// given back what it kept free (which changes the process's later figures).
inline void printPerCamera(const char* title, const Baseline& base, const std::vector<CammerWidget*>& views,
                           size_t pluginBytes, bool trim)
{
    const int cameras = int(views.size());
    if (cameras <= 0 || base.residentKb < 0 || base.anonKb < 0)
        return;
    const double rss = (residentKb() - base.residentKb) / 1024.0 / cameras;
    const double anon = (residentAnonKb() - base.anonKb) / 1024.0 / cameras;
    const double plugin = pluginBytes / 1048576.0 / cameras;
    printf("%s: memory per camera over the process before the views: resident %.1f MB, anonymous %.1f MB, of it "
           "the plug-in's frames %.1f MB: %.1f MB per camera beyond them\n",
           title, rss, anon, plugin, anon - plugin);
    ofViews(views).print(title, cameras);
    printHeap(title);
    if (!trim) {
        fflush(stdout);
        return;
    }
    malloc_trim(0);
    printf("%s: after malloc_trim anonymous %.1f MB per camera\n", title,
           (residentAnonKb() - base.anonKb) / 1024.0 / cameras);
    fflush(stdout);
}

} // namespace viewmemory
