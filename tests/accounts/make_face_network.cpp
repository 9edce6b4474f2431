// Writes an untrained face-descriptor network for the tests:
//
//   make_face_network <output file>
//
// The network has the exact type the program loads (facenetwork_p.h), with
// weights drawn from a fixed seed, so the file is the same on every build.
// One run on a fixed picture makes every layer hold its parameters before
// the network is written with the face library's own serialisation. The
// descriptors it gives tell pictures apart, but they are not those of a
// trained network: the file is for tests only and is never committed or
// installed.

#include "facenetwork_p.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

const unsigned kSeed = 20240521;

// Affine layers with one scale and shift per channel, as the published file has.
struct ChannelWiseAffine
{
    template <typename Layer>
    void operator()(Layer&) const
    {
    }
    void operator()(dlib::affine_& layer) const { layer = dlib::affine_(dlib::CONV_MODE); }
};

// A smooth colour gradient the size of one face chip.
dlib::matrix<dlib::rgb_pixel> fixedChip()
{
    dlib::matrix<dlib::rgb_pixel> chip(facenet::kChipSize, facenet::kChipSize);
    for (long r = 0; r < chip.nr(); ++r)
        for (long c = 0; c < chip.nc(); ++c)
            chip(r, c) = dlib::rgb_pixel(static_cast<unsigned char>(r * 255 / chip.nr()),
                                         static_cast<unsigned char>(c * 255 / chip.nc()),
                                         static_cast<unsigned char>((r + c) * 127 / chip.nr()));
    return chip;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    try {
        // The layers draw their initial weights from std::rand.
        std::srand(kSeed);
        facenet::anet_type net;
        dlib::visit_computational_layers(net, [](auto& layer) { ChannelWiseAffine()(layer); });
        const dlib::matrix<float, 0, 1> out = net(fixedChip());
        if (out.size() != 128) {
            std::fprintf(stderr, "make_face_network: the network gives %ld values, not 128\n", long(out.size()));
            return 1;
        }
        // Written beside the target and renamed, so that a failed run leaves no half file.
        const std::string target = argv[1];
        const std::string part = target + ".part";
        dlib::serialize(part) << net;
        if (std::rename(part.c_str(), target.c_str()) != 0) {
            std::perror("make_face_network: rename");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_face_network: %s\n", e.what());
        return 1;
    }
    return 0;
}
