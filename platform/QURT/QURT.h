#pragma once
// QURT: the vision library of the mould monitor.
//
// Three matchers work on 8-bit single-channel planes (the grey or hue plane of a
// frame):
//   GrayMatch  per-pixel grey band model of the template images (defect areas)
//   SURF       similarity score of an area against its template images
//   FindShape  position and angle of a template in a frame (position correction)
//
// Common rules:
//   - Default-constructed objects hold nothing and allocate nothing; the recogniser
//     keeps hundreds of them per camera.
//   - No exception leaves the library: every operation catches and reports a
//     negative code (or false), leaving the object empty.
//   - Results are int codes: 0 success, QURT_E_* on failure.
//   - Objects are not copyable; they are used from one thread at a time.

#include <memory>
#include <opencv2/core.hpp>

enum QurtCode {
    QURT_OK = 0,
    QURT_E_ARG = -1,       // wrong size, type or value of an argument
    QURT_E_STATE = -2,     // operation not allowed in the object's state (e.g. Match before Train)
    QURT_E_NOMODEL = -3,   // training found nothing usable (no templates, no edges)
    QURT_E_INTERNAL = -4,  // an OpenCV error or allocation failure was caught
};

// ---------------------------------------------------------------------------------
// GrayMatch: grey-band defect model.
//
// Training builds two planes over the w x h area: the lowest and the highest grey
// value each pixel took in the templates, widened over the pixel's 3 x 3
// neighbourhood (the band of a pixel is [min, max] of its neighbours in all
// templates) so that residual misalignment of up to one pixel does not show as a
// defect. A pixel's deviation is how far it lies outside its band (0 inside).
// A pixel fails when  deviation * (1 + amplification) > tolerance.
//
// Use: Create -> AddTemp (any number) -> Train -> Match (any number). Create or
// Clear starts over.
class GrayMatch {
public:
    GrayMatch();
    ~GrayMatch();
    GrayMatch(const GrayMatch&) = delete;
    GrayMatch& operator=(const GrayMatch&) = delete;
    GrayMatch(GrayMatch&&) noexcept;
    GrayMatch& operator=(GrayMatch&&) noexcept;

    // Prepares for crops of w x h. mask: 8-bit w x h, non-zero = pixel is checked;
    // an empty mask checks every pixel. edgeIgnore: non-zero leaves the edges of the
    // template images out of the check (see Train). Drops any previous model.
    int Create(int w, int h, const cv::Mat& mask, int edgeIgnore);
    // Adds one 8-bit single-channel template of w x h (copied).
    int AddTemp(const cv::Mat& crop);
    // Builds the band model.
    //   tolerance      grey levels a pixel may lie outside its band (0..255; the
    //                  ROI's sensitivity parameter); negative counts as 0.
    //   amplification  the deviation is multiplied by (1 + amplification) before the
    //                  comparison (0..4 in the settings; negative counts as 0).
    //   edgeLow, edgeHigh  hysteresis thresholds of the edge detector (Canny) that
    //                  marks template edges when edgeIgnore was set at Create; the
    //                  marked edges, widened by one pixel, are not checked. Without
    //                  edgeIgnore they play no part.
    // Fails with QURT_E_NOMODEL (and stays not valid) without templates.
    int Train(int tolerance, int amplification, int edgeLow, int edgeHigh);
    // image: 8-bit single-channel w x h. mask: receives 255 at every failing pixel
    // (it is allocated as w x h 8-bit zeros when empty or of another size; other
    // pixels keep their value). Returns the number of failing pixels, or a code < 0.
    int Match(const cv::Mat& image, cv::Mat& mask) const;
    void Clear();
    bool IsValid() const;
    // Bytes of pixel data the model holds (memory figures of the benchmarks).
    size_t MemoryBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// ---------------------------------------------------------------------------------
// SURF: similarity of an area to its templates, 0..100.
//
// The score is 100 x the best masked zero-mean normalised cross-correlation (ZNCC)
// of the image with any template, over all shifts of up to `radius` pixels in x and
// y (only the overlapping masked pixels take part), clamped to 0..100. It does not
// change with brightness or contrast. Two flat areas (no variance) score 100 when
// their means differ by at most `diffThreshold`, else 0; a flat against a textured
// area scores 0.
// When the score is below `passScore`, Match marks as failure points the masked
// pixels where the image differs from the best template (at its best shift) by more
// than `diffThreshold` grey levels; otherwise it marks nothing.
class SURF {
public:
    SURF();
    ~SURF();
    SURF(const SURF&) = delete;
    SURF& operator=(const SURF&) = delete;
    SURF(SURF&&) noexcept;
    SURF& operator=(SURF&&) noexcept;

    // Prepares for crops of w x h; mask as for GrayMatch::Create.
    int Create(int w, int h, const cv::Mat& mask);
    // Adds one 8-bit single-channel template of w x h (copied).
    //   radius         search radius in pixels (0..16; the monitor passes 1)
    //   diffThreshold  grey-level difference of a failure point (0..255; the monitor passes 50)
    //   passScore      score below which failure points are produced (the ROI's
    //                  threshold parameter)
    // The values given with the last template are the ones used.
    int AddTemp(const cv::Mat& crop, int radius, int diffThreshold, int passScore);
    // The four arguments are reserved and must be 0 (other values are ignored).
    // Fails with QURT_E_NOMODEL (and stays not valid) without templates.
    int Train(int reserved1, int reserved2, int reserved3, int reserved4);
    // image: 8-bit single-channel w x h; mask: as for GrayMatch::Match. Returns the
    // score 0..100, or a value < 0 on error (mask untouched).
    float Match(cv::Mat& image, cv::Mat& mask) const;
    void Clear();
    bool IsValid() const;
    // Bytes of pixel data the model holds (memory figures of the benchmarks).
    size_t MemoryBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// ---------------------------------------------------------------------------------
// FindShape: finds a template in a search image by its edges, over a range of
// angles, and returns the correction that brings the search image back onto the
// template's position.
//
// The model is the template's gradient field (3 x 3 Sobel) at several pyramid
// levels. Edge strength of a pixel is (|gx| + |gy|) / 4, which is about the grey
// step across an edge; pixels weaker than the edge level are not edges. The score of
// a pose is the mean, over the model's edge points, of the cosine between the
// model's gradient direction (rotated with the pose) and the image's gradient there
// (0 where the image has no edge). The coarsest level is searched exhaustively
// (every position, every angle step, angles in parallel; the search image is padded
// so that a template partly outside it is still found), finer levels refine the
// best candidates locally, and the grey values polish the result (see accuracy).
// The coarse correlation goes through the Fourier domain; the turned templates'
// spectra of a model are kept between searches of the same image size while they
// take at most 4 MB.
//
// Rotation convention: that of TransformImage / cv::getRotationMatrix2D (a positive
// angle turns the picture counter-clockwise on the screen) about the template's
// centre pixel.
class FindShape {
public:
    FindShape();
    ~FindShape();
    FindShape(const FindShape&) = delete;
    FindShape& operator=(const FindShape&) = delete;
    FindShape(FindShape&&) noexcept;
    FindShape& operator=(FindShape&&) noexcept;

    // templ        8-bit single-channel template (copied)
    // minScore     score (0..1) a find must reach; <= 0 selects 0.5
    // angleCentre  centre of the searched angle range, whole degrees
    // angleRange   angles angleCentre - angleRange .. angleCentre + angleRange are
    //              searched (0..180; 0 = no rotation)
    // centreX, centreY  frame coordinates of the template's centre pixel, the pixel
    //              (cols / 2, rows / 2) of templ; the found shift is expressed in
    //              frame coordinates through them
    // ignorePolarity  false: an edge must have the template's polarity (dark-to-light
    //              in the same direction); true: reversed contrast counts as well
    // edgeLevel    minimum edge strength of model and image edges (1..255)
    // mask         8-bit, size of templ, non-zero = pixel belongs to the shape;
    //              empty = all
    // accuracy     0..10: refinement at full resolution: the angle step is halved
    //              this many times, then up to 2 x accuracy Gauss-Newton steps align
    //              the template's grey values (position to a fraction of a pixel,
    //              angle, brightness gain and offset); 0 keeps the whole-pixel edge
    //              result
    // zoomLayers   number of pyramid levels including full resolution (0 counts as
    //              1); capped so that the coarsest template keeps at least 24 pixels
    //              on its shorter side and enough edge points
    // Returns 0 and becomes valid when the template has at least 16 edge points at
    // full resolution; otherwise returns a code < 0 and is not valid.
    int CreateShape(const cv::Mat& templ, double minScore, int angleCentre, int angleRange,
                    int centreX, int centreY, bool ignorePolarity, int edgeLevel, cv::Mat mask,
                    int accuracy, int zoomLayers);
    // image: 8-bit single-channel search image whose pixel (0, 0) lies at frame
    // coordinates (0, 0) + the caller's search-area origin. candidates: number of
    // coarse candidates refined (<= 0 selects 4).
    // true when found with a score >= minScore. Then the pose carries the image back
    // onto the template:  TransformImage(image, (*x, *y), (centreX, centreY), *angle)
    // puts the found shape where the template was, when the search image starts at
    // the frame's origin. For a search area starting at s = (sx, sy) the exact shift
    // is (*x, *y) - R(*angle) s, R the 2 x 2 part of getRotationMatrix2D; with
    // angle 0 this is (*x - sx, *y - sy). *score receives the score (0..1).
    // Outputs are written only when found (score also when not found).
    // A turn of less than 0.02 degrees is reported as 0.
    bool Find(cv::Mat& image, int candidates, int* x, int* y, double* score, double* angle);
    bool IsValid() const;
    // Angle-free centre found by the last successful Find, in search-image
    // coordinates (for tests and diagnostics).
    cv::Point lastFoundCentre() const;
    // The shift of the last successful Find before it was rounded to (*x, *y):
    // a caller that moves it (for a search area) rounds once, at the end.
    cv::Point2d lastShift() const;
    // Number of pyramid levels of the model (0 when not valid).
    int levels() const;
    // How many OpenMP threads Find may use at most (its coarse angles run in
    // parallel; the refinement after them on the calling thread); 0 (the
    // default) leaves the choice to OpenMP. Callers that judge several cameras
    // at once share one budget of cores this way. The budget belongs to the
    // model: it has no effect on an object without one, and CreateShape keeps
    // the budget of the model it replaces. OpenCV's own thread pool, which a
    // few of its calls use, is not counted here.
    void SetThreadBudget(int threads);
    int ThreadBudget() const;
    // Bytes the model holds: its edge points, gradients, grey samples and the
    // kept spectra (memory figures of the benchmarks).
    size_t MemoryBytes() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
